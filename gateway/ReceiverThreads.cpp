#include "gateway/ReceiverThreads.h"

#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "services/Resources.h"

namespace zelmo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kReceiverFunction = "MediaGateway::RTPReceiverThreadEntry";
constexpr const char* kReceiverObject = "media receiver thread";
/// Nobody has to wait this out, so it only sets how often the watchdog hears of an idle thread.
constexpr auto kPollTimeout = 50ms;

void PollOnce(stack::SocketQueue& queue) {
    // Outside the lock: a writer would otherwise have to wake every receiver, and then wait for the last of them.
    stack::SocketQueue::Ready ready;
    queue.Wait(kPollTimeout, ready);

    const DelayMeasure wait(DelayLog(), kReceiverFunction);
    const ReadAccess access(kReceiverFunction);
    CheckDelay(kReceiverObject, "waiting to read resources", 80, 120, wait);
    mediaReceiverThreads.Report();
    const ScopedDelay poll(DelayLog(), kReceiverFunction, kReceiverObject, "receiving RTP packets", 150, 300);
    queue.Serve(ready);
}

void RTPReceiverThreadEntry(stack::SocketQueue& queue) {
    Log(LogModule::General, LogLevel::Debug, nullptr, "receiver thread started");
    while (!queue.HasStoppedWaiting()) {
        mediaReceiverThreads.Report();
        if (!CatchAll(kReceiverFunction, [&] { PollOnce(queue); }))
            std::this_thread::sleep_for(50ms);
    }
    Log(LogModule::General, LogLevel::Debug, nullptr, "receiver thread stopped");
}

}  // namespace

ReceiverThreads::ReceiverThreads(int count, const std::shared_ptr<stack::MediaEndpoint>& endpoint)
    : endpoint_(endpoint) {
    try {
        for (int i = 0; i < count; ++i) {
            threads_.emplace_back("mediaReceiverThread", [endpoint] { RTPReceiverThreadEntry(endpoint->Queue()); });
        }
    } catch (...) {
        Stop();
        throw;
    }
}

void ReceiverThreads::Stop() {
    endpoint_->Queue().StopWaiting();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    for (platform::Thread& thread : threads_)
        thread.JoinUntil(deadline);
}

}  // namespace zelmo
