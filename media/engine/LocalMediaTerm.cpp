/*
 * Keeps a term's state and connections, and passes its start and stop on to the media processor. A
 * term goes from Inactive to Active to Aborted, or straight to Aborted, and never back. A
 * connection is held twice, in a destination list of one term and a source list of the other, and
 * both are changed together. Changes of state and connections run under the resources write lock,
 * which these methods take again when they call one another, so the lock must allow nesting within
 * a thread.
 */
#include "media/engine/LocalMediaTerm.h"

#include "common/Format.h"
#include "media/engine/MediaProcessor.h"
#include "services/Log.h"
#include "services/PublicMethod.h"
#include "services/Resources.h"

namespace zelmo {
namespace {

using TermList = PointerList<LocalMediaTerm>;

/// The two lists in which a connection stands.
struct Ends {
    // For an RX connection from A to B, B stands in A.retransmittersRX and A in B.fromRX; a TX
    // connection uses the other pair.
    Ends(LocalMediaTerm& from, LocalMediaTerm& to, bool rx)
        : destinations(rx ? from.retransmittersRX : from.retransmittersTX), sources(rx ? to.fromRX : to.fromTX) {}

    TermList& destinations;
    TermList& sources;
};

void TraceConnection(const char* verb, const LocalMediaTerm& from, const LocalMediaTerm& to, bool rx) {
    Trace(nullptr, "<< %s connection from %s to %s (%s)", verb, from.Name().c_str(), to.Name().c_str(),
          rx ? "RX" : "TX");
}

void RemoveAllConnections(LocalMediaTerm& term) {
    // Takes the term out of the opposite list of each term in its own list, and empties its own
    // only after the loop, which is still reading it.
    const auto empty = [&](TermList& own, TermList LocalMediaTerm::*opposite) {
        for (LocalMediaTerm* other : own)
            (other->*opposite).Remove(&term);
        own.Clear();
    };
    empty(term.retransmittersRX, &LocalMediaTerm::fromRX);
    empty(term.fromRX, &LocalMediaTerm::retransmittersRX);
    empty(term.retransmittersTX, &LocalMediaTerm::fromTX);
    empty(term.fromTX, &LocalMediaTerm::retransmittersTX);
}

}  // namespace

LocalMediaTerm::LocalMediaTerm() : live_(this, "local media term", "LocalMediaTerm::LocalMediaTerm", "") {}

void LocalMediaTerm::SetName(std::string name) {
    // Comes first, because the move below takes the text out of the parameter.
    live_.Rename(name);
    name_ = std::move(name);
}

void LocalMediaTerm::ActivateOrChangeMediaFlow(bool sendWhenIdle, int payloadType, int ecTailMs, int ecLatencyMs) {
    // Held across the test of the state, which a Destroy on another thread may be about to change.
    const WriteAccess access("LocalMediaTerm::ActivateOrChangeMediaFlow");
    CatchException("LocalMediaTerm::ActivateOrChangeMediaFlow", [&] {
        if (state_ == State::Aborted)
            ThrowException("cannot activate aborted term %s", name_.c_str());
        // The echo parameters count only on entry; for a term that is already active they are
        // ignored.
        if (state_ == State::Active)
            UpdateTermInMediaProcessor(*this, payloadType, sendWhenIdle);
        else
            AddTermToMediaProcessor(*this, payloadType, sendWhenIdle, ecTailMs, ecLatencyMs);
        // Reached only on success, so a term that could not be added stays Inactive and can be
        // activated again.
        state_ = State::Active;
    });
}

void LocalMediaTerm::CheckInactive() const {
    if (state_ != State::Inactive)
        ThrowException("term %lx is not inactive", AddressOf(this));
}

void LocalMediaTerm::AbortMediaFlow() {
    if (!StopMediaFlow())
        ThrowException("term %lx is being aborted in aborted state", AddressOf(this));
}

bool LocalMediaTerm::StopMediaFlow() {
    // A quick look at the atomic state that spares the lock; the test under the lock decides.
    if (state_ == State::Aborted)
        return false;
    const ScopedDelay delay(DelayLog(), "LocalMediaTerm::AbortMediaFlow", name_.c_str(),
                            "executing LocalMediaTerm::AbortMediaFlow()", 10, 30);
    const WriteAccess access("LocalMediaTerm::AbortMediaFlow");
    // Another thread, or the gateway's Destroy, may have come first.
    if (state_ == State::Aborted)
        return false;
    // Does nothing for a term that was never activated, which thus goes straight from Inactive to
    // Aborted.
    RemoveTermFromMediaProcessor(*this);
    state_ = State::Aborted;
    Unlink();
    return true;
}

void LocalMediaTerm::LeaveMediaEngine() {
    CatchException("LocalMediaTerm::~LocalMediaTerm", [&] {
        // Raised only to be caught and logged around this block, so the teardown below runs in any
        // case.
        if (state_ == State::Active)
            ThrowException("term %lx is being destroyed in active state", AddressOf(this));
    });
    if (!StopMediaFlow())
        Unlink();  // An aborted term can have been connected again.
}

void LocalMediaTerm::Unlink() {
    const WriteAccess access("LocalMediaTerm::Unlink");
    RemoveAllConnections(*this);
}

void LocalMediaTerm::AddRetransmitter(LocalMediaTerm& from, LocalMediaTerm& to, bool rx) {
    const WriteAccess access("LocalMediaTerm::AddRetransmitter");
    const Ends ends(from, to, rx);
    // Connecting the same pair twice is no error and changes nothing.
    if (ends.destinations.Contains(&to))
        return;
    if (&from == &to)
        ThrowException("cannot add term %lx to retransmitters of itself", AddressOf(&from));
    // The destination list did not have this connection, so finding it here means that the two
    // lists disagree.
    if (ends.sources.Contains(&from)) {
        ThrowException(
            "invalid operation in term %lx: from->Contains(this) at LocalMediaTerm::AddRetransmitterInternal",
            AddressOf(&from));
    }
    // Comes before the lists change, so that a failure leaves no half-made connection. It does
    // nothing while either term is outside the media processor.
    JoinTermClusters(from, to);
    ends.sources.Add(&from);
    ends.destinations.Add(&to);
    TraceConnection("created", from, to, rx);
}

void LocalMediaTerm::RemoveRetransmitter(LocalMediaTerm& from, LocalMediaTerm& to, bool rx) {
    const WriteAccess access("LocalMediaTerm::RemoveRetransmitter");
    const Ends ends(from, to, rx);
    if (!ends.destinations.Contains(&to))
        return;
    if (!ends.sources.Contains(&from)) {
        ThrowException(
            "invalid operation in term %lx: !from->Contains(this) at LocalMediaTerm::RemoveRetransmitterInternal",
            AddressOf(&from));
    }
    // Only the lists change; the two terms stay in one cluster, and so on one thread.
    ends.sources.Remove(&from);
    ends.destinations.Remove(&to);
    TraceConnection("destroyed", from, to, rx);
}

void LocalMediaTerm::ClearRetransmitters() {
    const WriteAccess access("LocalMediaTerm::ClearRetransmitters");
    Trace(name_.c_str(), ">> ClearRetransmittersInternal()");
    RemoveAllConnections(*this);
}

}  // namespace zelmo
