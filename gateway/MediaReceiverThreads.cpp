#include "gateway/MediaReceiverThreads.h"

#include "services/Log.h"
#include "services/MediaGatewayCommon.h"
#include "services/PublicMethod.h"
#include "services/Resources.h"

namespace zelmo {
namespace {

using namespace std::chrono_literals;

constexpr const char* kFunction = "MediaGateway::RTPReceiverThreadEntry";
constexpr const char* kObject = "media receiver thread";
constexpr int kDefaultCount = 4;
/// A writer interrupts the polls instead of waiting them out, so this only sets how often the watchdog hears of us.
constexpr auto kPollTimeout = 50ms;
constexpr auto kPauseAfterFault = 50ms;
constexpr auto kLongestStop = 10s;

int ReadThreadCount() {
    const auto read = [] { return Services().GetIntSetting(Setting::ReceiverThreads, kDefaultCount); };
    return read() < 2 ? 1 : std::max(read(), 1);
}

void ReceiveOnce(stack::SocketQueue& queue) {
    mediaReceiverThreads.Report();
    const DelayMeasure wait(DelayLog(), kFunction);
    const ReadAccess access(kFunction);
    CheckDelay(kObject, "waiting to read resources", 80, 120, wait);
    mediaReceiverThreads.Report();

    const ScopedDelay poll(DelayLog(), kFunction, kObject, "receiving RTP packets", 150, 300);
    CheckPjStatus("cannot poll the media sockets", queue.Poll(kPollTimeout));
}

}  // namespace

MediaReceiverThreads::MediaReceiverThreads(const std::shared_ptr<stack::MediaEndpoint>& endpoint) {
    shared_->endpoint = endpoint;
    try {
        for (int left = ReadThreadCount(); left > 0; --left)
            threads_.emplace_back("media receiver", [shared = shared_] { RTPReceiverThreadEntry(*shared); });
    } catch (...) {
        Stop();
        throw;
    }
}

MediaReceiverThreads::~MediaReceiverThreads() {
    Stop();
}

void MediaReceiverThreads::Stop() {
    shared_->stop = true;
    const stack::SocketQueue::Interruption interruption(shared_->endpoint->Queue());
    const auto deadline = std::chrono::steady_clock::now() + kLongestStop;
    for (platform::Thread& thread : threads_)
        thread.JoinUntil(deadline);
}

void MediaReceiverThreads::RTPReceiverThreadEntry(const Shared& shared) {
    Log(LogModule::General, LogLevel::Debug, nullptr, "receiver thread started");
    while (!shared.stop) {
        if (FAILED(PublicMethod(kFunction, kFunction, [&] { ReceiveOnce(shared.endpoint->Queue()); }))) {
            mediaReceiverThreads.Report();
            std::this_thread::sleep_for(kPauseAfterFault);
        }
    }
    mediaReceiverThreads.Report();
    Log(LogModule::General, LogLevel::Debug, nullptr, "receiver thread stopped");
}

}  // namespace zelmo
