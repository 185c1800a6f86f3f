/*
 * Owns the process-wide list of active terms and the threads that tick them. Creation starts the
 * threads first, since the cluster manager needs their ids, and then publishes the result under
 * the write lock; destruction ends the threads before it takes that lock. Adding a term builds its
 * media data, with an echo canceller if asked for, and binds it to a thread through its cluster.
 * Each media thread calls MediaProcessor_Clock once per tick until it is told to stop.
 */
#include "media/engine/MediaProcessor.h"

#include <future>

#include "media/engine/TermMediaData.h"
#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "services/Resources.h"
#include "stack/audio/Clock.h"

namespace zelmo {
namespace {

constexpr unsigned kMaxMediaThreads = 64;

void LogStep(const char* text) {
    Log(LogModule::General, LogLevel::Debug, nullptr, "%s", text);
}

/// The running media threads; they end with this object.
class MediaThreads {
public:
    // The flag is set before the members go. threads_ is declared after stop_ and so is destroyed
    // before it, which keeps the flag alive for threads that still read it.
    ~MediaThreads() { stop_ = true; }

    /// Returns the threads' ids once all of them run.
    std::vector<uint32_t> Start(unsigned count) {
        std::vector<std::future<uint32_t>> starts;
        for (unsigned i = 0; i < count; ++i) {
            // Shared with the thread, which may fulfil the promise after this iteration has
            // dropped its own reference.
            auto started = std::make_shared<std::promise<uint32_t>>();
            starts.push_back(started->get_future());
            threads_.emplace_back("mediaThread", [this, started] {
                CatchException("MediaThreadEntry", [&] { MediaThreadEntry(*started); });
            });
        }
        LogStep("waiting for media threads to start..");
        std::vector<uint32_t> ids;
        ids.reserve(count);
        for (auto& start : starts)
            ids.push_back(start.get());
        LogStep("media threads to started");
        return ids;
    }

private:
    void MediaThreadEntry(std::promise<uint32_t>& started) {
        LogStep("media thread started");
        // Releases Start, which waits for each thread's id in turn.
        started.set_value(platform::CurrentThreadId());
        platform::SetThreadPriority(platform::Priority::AboveNormal);
        Log(LogModule::General, LogLevel::Debug, nullptr, "media thread priority = %i", platform::GetThreadPriority());

        stack::Clock clock(std::chrono::milliseconds{kTickMs});
        while (!stop_) {
            mediaThreads.Report();
            clock.WaitForTick();
            MediaProcessor_Clock();
        }
        mediaThreads.Report();
        LogStep("media thread stopped");
    }

    std::atomic<bool> stop_{false};
    std::vector<platform::Thread> threads_;
};

struct MediaProcessor {
    /// Touched by the thread that creates or destroys the processor only.
    std::unique_ptr<MediaThreads> threads;
    /// Guarded by the resources lock.
    bool created = false;
    std::unique_ptr<ClusterManager> clusterManager;
    OwningPointerList<TermMediaData> terms;
};

// Never deleted, so terms that are destroyed late in the exit of the process still find it.
MediaProcessor& TheProcessor() {
    static auto* const processor = new MediaProcessor;
    return *processor;
}

}  // namespace

void CreateMediaProcessor(unsigned threadCount) {
    MediaProcessor& processor = TheProcessor();
    // The threads object marks the processor as created even for a count of 0, when it holds no
    // threads.
    if (processor.threads)
        ThrowErrorIn("CreateMediaProcessor", "media processor is already created");
    Log(LogModule::General, LogLevel::Debug, nullptr, "creating media processor..  (%i media threads)",
        static_cast<int>(threadCount));
    if (threadCount > kMaxMediaThreads)
        Throw("invalid media threads count");

    // Started without the lock. Early ticks find no terms, because none can be added before
    // created is set. If the cluster manager cannot be made, this local pointer ends the threads
    // again.
    auto threads = std::make_unique<MediaThreads>();
    auto clusterManager = threadCount > 0 ? std::make_unique<ClusterManager>(threads->Start(threadCount)) : nullptr;

    const WriteAccess access("CreateMediaProcessor");
    processor.threads = std::move(threads);
    processor.clusterManager = std::move(clusterManager);
    processor.created = true;
    LogStep("...media processor is created");
}

void DestroyMediaProcessor() {
    MediaProcessor& processor = TheProcessor();
    if (!processor.threads)
        ThrowErrorIn("DestroyMediaProcessor", "media processor was not created");
    LogStep("destroying media processor.. waiting for media threads");
    // Must come before the lock is taken: ticks need it for reading, so waiting for the threads
    // while holding it for writing would hang.
    processor.threads.reset();

    const WriteAccess access("DestroyMediaProcessor");
    processor.created = false;
    // AbortMediaFlow removes the term from this very list through RemoveTermFromMediaProcessor.
    // The loop therefore asks for the last item afresh each time instead of iterating.
    while (!processor.terms.IsEmpty())
        processor.terms.GetItem(processor.terms.GetCount() - 1)->term.AbortMediaFlow();
    // Comes last, when the terms' media data are gone and have left their clusters.
    processor.clusterManager.reset();
}

void AddTermToMediaProcessor(LocalMediaTerm& term, int payloadType, bool sendWhenIdle, int ecTailMs, int ecLatencyMs) {
    const WriteAccess access("AddTermToMediaProcessor");
    MediaProcessor& processor = TheProcessor();
    if (!processor.created)
        ThrowNotCreated();
    if (term.mediaData)
        ThrowErrorIn("AddTermToMediaProcessorInternal", "");

    const PayloadInfo& payload = GetPayloadInfo(payloadType);
    std::unique_ptr<EchoCanceller> echoCanceller;
    if (ecTailMs != 0) {
        echoCanceller = std::make_unique<EchoCanceller>(term.Name(), payload.FrameSamples(), ecTailMs, ecLatencyMs);
        Log(LogModule::Media, LogLevel::Debug, term.Name().c_str(),
            "created echo canceller for term (tail = %ims, latency = %ims)", ecTailMs, ecLatencyMs);
    }
    auto mediaData = std::make_unique<TermMediaData>(term, payloadType, sendWhenIdle, std::move(echoCanceller));
    // Joining comes before the list takes over: if it fails, the media data is destroyed and the
    // list is unchanged. Connections made while the term was inactive affect the clusters only
    // from here on. Without a manager there are no clusters.
    if (processor.clusterManager)
        mediaData->JoinClusters(*processor.clusterManager);
    processor.terms.Add(std::move(mediaData));
}

void UpdateTermInMediaProcessor(LocalMediaTerm& term, int payloadType, bool sendWhenIdle) {
    const WriteAccess access("UpdateTermInMediaProcessor");
    Assert(term.mediaData, "term->mediaData != 0");
    term.mediaData->sendWhenIdle = sendWhenIdle;
    term.mediaData->SetPayloadType(payloadType);
}

void RemoveTermFromMediaProcessor(LocalMediaTerm& term) {
    const WriteAccess access("RemoveTermFromMediaProcessor");
    // The list owns the media data, so removing it also destroys it.
    if (term.mediaData)
        TheProcessor().terms.Remove(term.mediaData);
}

void JoinTermClusters(LocalMediaTerm& from, LocalMediaTerm& to) {
    signalizationThread.Report();
    // With one end inactive there is nothing to merge yet; JoinClusters makes up for it when that
    // term is added.
    if (from.mediaData && to.mediaData)
        to.mediaData->Absorb(*from.mediaData);
}

const OwningPointerList<TermMediaData>& ActiveTerms() {
    return TheProcessor().terms;
}

const ClusterManager* CurrentClusterManager() {
    return TheProcessor().clusterManager.get();
}

}  // namespace zelmo
