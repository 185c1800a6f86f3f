// The tick: it picks the due terms and runs the passes over them, containing each failure to its term and pass.
#include "common/Format.h"
#include "media/engine/MediaProcessor.h"
#include "media/engine/Mixing.h"
#include "media/engine/Passes.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "services/Resources.h"

namespace zelmo {
namespace {

/// How a step's failures name their term in the log.
enum class Naming { ByName, ByAddress, AsMediaObject };

struct Step {
    const char* name;
    const char* internalName;
    void (*body)(TermMediaData&);
    Naming naming = Naming::ByName;
};

constexpr Step kTermClock{"MediaProcessor_TermClock", "MediaProcessor_TermClockInternal",
                          [](TermMediaData& md) { md.term.Clock(kTickMs); }};
constexpr Step kDecodeReceived{"MediaProcessor_ProcessReceived1", "MediaProcessor_ProcessReceived1_Internal",
                               MediaProcessor_ProcessReceived1_Internal};
constexpr size_t kBuildFromTransmitted = 4;
constexpr Step kPasses[] = {
    {"MediaProcessor_Receive", "MediaProcessor_ReceiveInternal", MediaProcessor_ReceiveInternal},
    kDecodeReceived,
    {"MediaProcessor_ProcessReceived2", "MediaProcessor_ProcessReceived2_Internal",
     MediaProcessor_ProcessReceived2_Internal},
    {"MediaProcessor_ProcessTransmitted1", "MediaProcessor_ProcessTransmitted1_Internal",
     MediaProcessor_ProcessTransmitted1_Internal},
    {"MediaProcessor_ProcessTransmitted2", "MediaProcessor_ProcessTransmitted2_Internal",
     MediaProcessor_ProcessTransmitted2_Internal, Naming::ByAddress},
    {"MediaProcessor_Transmit", "MediaProcessor_Transmit_Intrenal", MediaProcessor_Transmit_Intrenal,
     Naming::AsMediaObject},
};

void LogStepException(const Step& step, const LocalMediaTerm& term, const Exception& exception) {
    const std::string reason = exception.Message() + " " + exception.Details();
    if (step.naming == Naming::AsMediaObject) {
        Log(LogModule::Media, LogLevel::Error, term.Name().c_str(), "exception in %s: %s", step.internalName,
            reason.c_str());
        return;
    }
    const std::string subject =
        step.naming == Naming::ByAddress ? FormatString("term%x", &term) : FormatString("term %s", term.Name());
    ErrorLog()->Write(FormatString("exception in %s (%s): %s", step.internalName, subject, reason), LogLevel::Error);
}

void LogStepFault(const Step& step, const LocalMediaTerm& term) {
    const char* name = term.Name().c_str();
    if (step.naming == Naming::AsMediaObject)
        Log(LogModule::Media, LogLevel::Error, name, "unknown exception in %s", step.name);
    else
        Log(LogModule::General, LogLevel::Error, nullptr, "unknown exception in %s (term %s)", step.name, name);
}

/// Runs a step, timed from the mark, which it moves to the step's end: the clock is read once between two steps.
void Run(const Step& step, TermMediaData& md, DelayMeasure::Clock::time_point& mark) {
    mediaThreads.Report();
    const DelayMeasure delay(DelayLog(), step.name, mark);
    const bool completed = CatchAll(step.name, [&] {
        if (const ExceptionPtr exception = Attempt([&] { step.body(md); }))
            LogStepException(step, md.term, *exception);
    });
    if (!completed)
        LogStepFault(step, md.term);
    mark = delay.After(CheckCriticalDelay(delay, md.GetName().c_str()));
}

/// Pass 5 builds a term of what its TX sources send, and they may build that in the same pass: so they go first,
/// wherever the list of terms has them.
void RunAfterTransmitSources(const Step& step, TermMediaData& md, DelayMeasure::Clock::time_point& mark) {
    if (!std::exchange(md.awaitsPassFive, false))
        return;
    ForEachActive(md.term.fromTX, [&](TermMediaData& source) { RunAfterTransmitSources(step, source, mark); });
    Run(step, md, mark);
}

void MediaProcessor_ClockInternal() {
    thread_local PointerList<TermMediaData> due;
    due.Clear();
    const bool ticksEveryTerm = !CurrentClusterManager();
    const uint32_t thread = platform::CurrentThreadId();
    DelayMeasure::Clock::time_point mark = DelayMeasure::Clock::now();

    for (const auto& md : ActiveTerms()) {
        if (!ticksEveryTerm && md->MediaThreadId() != thread)
            continue;
        Run(kTermClock, *md, mark);
        md->transmitted.ticksAgo = std::min(md->transmitted.ticksAgo + 1, kMaxWindowTicks);
        if (md->clockCounter++ % md->framePeriodTicks == 0)
            due.Add(md.get());
        else if (md->received && !md->product.decodedIsValid)
            Run(kDecodeReceived, *md, mark);  // A connection made since its frame came may need the samples.
    }

    for (const Step& pass : kPasses) {
        if (&pass == &kPasses[kBuildFromTransmitted]) {
            for (TermMediaData* md : due)
                md->awaitsPassFive = true;
            for (TermMediaData* md : due)
                RunAfterTransmitSources(pass, *md, mark);
            continue;
        }
        for (TermMediaData* md : due)
            Run(pass, *md, mark);
    }
}

}  // namespace

void MediaProcessor_Clock() {
    constexpr const char* kFunction = "MediaProcessor_Clock";
    mediaThreads.Report();
    CatchAll(kFunction, [&] {
        const DelayMeasure wait(DelayLog(), kFunction);
        const ReadAccess access(kFunction);
        CheckCriticalDelay(wait, "waiting to read resources");

        mediaThreads.Report();
        const DelayMeasure work(DelayLog(), kFunction);
        CatchException("MediaProcessor_ClockInternal", [] { MediaProcessor_ClockInternal(); });
        CheckCriticalDelay(work, "executing clock procedure");
    });
}

}  // namespace zelmo
