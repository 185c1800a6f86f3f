#pragma once

#include <atomic>
#include <string>

#include "common/PointerList.h"
#include "media/engine/MediaFrame.h"
#include "services/LiveObject.h"

namespace zelmo {

class TermMediaData;

/// A source or sink of audio as the media processor sees it, with its connections to other terms.
///
/// An RX connection from A to B lets B send what A receives from its outside world; a TX connection lets it send what
/// A sends. The public fields change only under the resources write lock, and media threads read them under the read
/// lock. The operations that change them take that lock themselves, so they raise in a media callback.
class LocalMediaTerm {
public:
    enum class State {
        Inactive,  ///< not yet known to the media processor; it can be connected already
        Active,    ///< ticked every 10 ms
        Aborted,   ///< stopped for good
    };

    LocalMediaTerm(const LocalMediaTerm&) = delete;

    /// A few words on the term's outside world, for the status page. Called under the read lock, on any thread.
    virtual std::string GetDescription() const { return {}; }

    /// These three are called by the term's media thread, under the read lock.
    virtual bool PutFrame(const MediaFrame& /*frame*/) { return false; }
    virtual bool GetFrame(MediaFrame& /*frame*/) { return false; }
    virtual void Clock(int /*elapsedMs*/) {}

    const std::string& Name() const { return name_; }
    State GetState() const { return state_; }

    /// Enters the term into the media processor, or changes its payload type there; a failure shows only in the log.
    /// Ticks may follow at once, so a constructor must not call this.
    void ActivateOrChangeMediaFlow(bool sendWhenIdle, int payloadType, int ecTailMs = 0, int ecLatencyMs = 0);
    void CheckInactive() const;
    /// Takes the term out of the media processor for good, and drops its connections. Raises the second time.
    void AbortMediaFlow();
    /// The same, but false instead of an error the second time.
    bool StopMediaFlow();

    static void AddRetransmitter(LocalMediaTerm& from, LocalMediaTerm& to, bool rx);
    static void RemoveRetransmitter(LocalMediaTerm& from, LocalMediaTerm& to, bool rx);
    void ClearRetransmitters();

    size_t SourceCount() const { return fromRX.GetCount() + fromTX.GetCount(); }

    /// Null unless the media processor holds the term.
    TermMediaData* mediaData = nullptr;
    /// The destinations and the sources of its connections. Each connection stands in the lists of both its ends.
    PointerList<LocalMediaTerm> retransmittersRX;
    PointerList<LocalMediaTerm> retransmittersTX;
    PointerList<LocalMediaTerm> fromRX;
    PointerList<LocalMediaTerm> fromTX;
    /// The term whose echo canceller is told what this one sends.
    LocalMediaTerm* echoReferenceTerm = nullptr;

protected:
    LocalMediaTerm();
    virtual ~LocalMediaTerm() = default;

    /// Only before any other thread knows the term.
    void SetName(std::string name);
    /// Must come before the destructors, while a tick may still call into the whole term. Reports an active term.
    void LeaveMediaEngine();

private:
    void Unlink();

    std::string name_;
    std::atomic<State> state_{State::Inactive};
    LiveObject live_;
};

}  // namespace zelmo
