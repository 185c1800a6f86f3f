#include "media/rtp/MediaTransportPool.h"

#include <algorithm>
#include <cerrno>
#include <mutex>

#include "common/Format.h"
#include "platform/Network.h"
#include "services/Log.h"
#include "services/PublicMethod.h"
#include "services/Resources.h"

namespace zelmo {
namespace {

using stack::Status;
using Transport = std::shared_ptr<stack::UdpMediaTransport>;

constexpr int kDefaultPreparedTransports = 4;
constexpr int kDefaultFirstPort = 16000;
constexpr int kDefaultMaxTransports = 3000;
constexpr int kDefaultSendBufferBytes = 1048576;
constexpr int kPortAttempts = 42;
constexpr int kStepAfterFailure = 100;
constexpr int kPortsPerTransport = 2;
constexpr int kHighestRtpPort = 65534;

template <class... Arguments>
void LogStep(const char* format, const Arguments&... arguments) {
    ErrorLog()->Write(FormatString(format, arguments...), LogLevel::Debug);
}

uint32_t GetInterfaceByRemoteAddress(const std::string& remoteAddress) {
    errno = 0;
    const auto index = platform::GetBestInterface(remoteAddress);
    if (!index) {
        // The query needs a descriptor, so it is the first to notice that there are none left.
        const bool exhausted = stack::StatusFromErrno(errno) == Status::TooMany;
        Throw("GetBestInterface() failed", exhausted ? ToNumber(Status::TooMany) : Exception::kNoCode);
    }
    ErrorLog()->Write(FormatString("GetInterfaceByRemoteAddress(%s) returns %i", remoteAddress, *index),
                      LogLevel::Verbose);
    return *index;
}

}  // namespace

struct MediaTransportPool::PooledTransport {
    Transport transport;
    bool inUse;

    std::string Name() const { return transport->RtpAddress().ToString(); }
};

class MediaTransportPool::TransportsOfInterface {
public:
    TransportsOfInterface(platform::LocalAddress local, const std::shared_ptr<stack::MediaEndpoint>& endpoint)
        : local_(std::move(local)),
          endpoint_(endpoint),
          firstPort_(Services().GetIntSetting(Setting::FirstRtpPort, kDefaultFirstPort)) {}

    ~TransportsOfInterface() {
        for (const PooledTransport& pooled : transports_) {
            pooled.transport->Close();
            LogStep("destroyed media transport %s", pooled.Name());
        }
    }

    const platform::LocalAddress& Local() const { return local_; }

    void PrepareTransports() {
        const int count = Services().GetIntSetting(Setting::PreparedMediaTransports, kDefaultPreparedTransports);
        LogStep("creating %i media transports at '%s'...", count, local_.address);
        for (int i = 0; i < count; ++i)
            CreateNewTransport(false);
    }

    Transport TakeTransport() {
        std::unique_lock lock(mutex_);
        const auto free = std::ranges::find(transports_, false, &PooledTransport::inUse);
        if (free == transports_.end()) {
            lock.unlock();
            return CreateNewTransport(true);
        }
        free->inUse = true;
        LogStep("used media transport %s", free->Name());
        return free->transport;
    }

    /// False when the transport is another interface's.
    bool Release(const stack::UdpMediaTransport& transport) {
        const std::lock_guard lock(mutex_);
        for (PooledTransport& pooled : transports_) {
            if (pooled.transport.get() != &transport)
                continue;
            if (!std::exchange(pooled.inUse, false))
                Throw("media transport is already released");
            LogStep("released media transport %s", pooled.Name());
            return true;
        }
        return false;
    }

    void SimulateLoss(int percent) {
        const std::lock_guard lock(mutex_);
        for (const PooledTransport& pooled : transports_)
            pooled.transport->SimulateLoss(percent);
    }

private:
    Transport CreateNewTransport(bool inUse) {
        const WriteAccess access("MediaTransportPool::TransportsOfInterface::CreateNewTransportInternal");
        const auto count = static_cast<int>(transports_.size());
        if (count >= Services().GetIntSetting(Setting::MaxMediaTransports, kDefaultMaxTransports))
            ThrowException("media transports count = %i ran up to maximum at '%s'", count, local_.address.c_str());

        PooledTransport created{nullptr, inUse};
        for (int attempt = 1;; ++attempt) {
            const Status status = CreateNewTransportInternal(created.transport);
            if (status == Status::Success)
                break;
            LogStep("cannot create media transport at port %i", nextPort_);
            if (attempt == kPortAttempts)
                CheckPjStatus("unable to create media transport", status);
            AdvancePort(kStepAfterFailure);
        }
        LogStep("created media transport %s", created.Name());
        AdvancePort(kPortsPerTransport);

        const std::lock_guard lock(mutex_);
        transports_.push_back(created);
        return created.transport;
    }

    Status CreateNewTransportInternal(Transport& transport) const {
        const auto endpoint = endpoint_.lock();
        if (!endpoint)
            ThrowNotCreated();
        stack::SocketAddress address;
        Status status = pj_sockaddr_in_init(address, local_.address, nextPort_);
        if (status == Status::Success) {
            const int sendBufferBytes = Services().GetIntSetting(Setting::RtpSendBufferBytes, kDefaultSendBufferBytes);
            status = pjmedia_transport_udp_create_sndbuf(*endpoint, address, sendBufferBytes, transport);
        }
        signalizationThread.Report();
        return status;
    }

    /// Failures that have passed must not leave the series beyond the last port for good.
    void AdvancePort(int step) { nextPort_ = nextPort_ > kHighestRtpPort - step ? firstPort_ : nextPort_ + step; }

    const platform::LocalAddress local_;
    const std::weak_ptr<stack::MediaEndpoint> endpoint_;
    const int firstPort_;
    int nextPort_ = firstPort_;  ///< Guarded by the resources write lock.

    /// Guards the list, which only grows under the resources write lock too. That lock is always taken first.
    std::mutex mutex_;
    std::vector<PooledTransport> transports_;
};

MediaTransportPool::MediaTransportPool(const std::shared_ptr<stack::MediaEndpoint>& endpoint) {
    const auto table = platform::GetIpAddrTable();
    if (!table)
        ThrowException("GetIpAddrTable failed with error %i", errno);
    const auto preferred = Services().GetStringSetting(Setting::PreferredInterface, "");

    for (const platform::LocalAddress& local : *table) {
        if (local.address == "127.0.0.1")
            continue;
        auto& added = interfaces_.emplace_back(std::make_unique<TransportsOfInterface>(local, endpoint));
        added->PrepareTransports();
        if (!defaultInterface_ || local.address == preferred)
            defaultInterface_ = added.get();
    }
    if (!defaultInterface_)
        Throw("no network interfaces found");
}

MediaTransportPool::~MediaTransportPool() = default;

Published<MediaTransportPool>& MediaTransportPool::Running() {
    static auto* const running = new Published<MediaTransportPool>;
    return *running;
}

MediaTransportPool::TransportsOfInterface& MediaTransportPool::InterfaceFacing(const std::string& remoteAddress) {
    const uint32_t index = GetInterfaceByRemoteAddress(remoteAddress);
    for (const auto& candidate : interfaces_) {
        if (candidate->Local().interfaceIndex == index)
            return *candidate;
    }
    return *defaultInterface_;
}

std::string MediaTransportPool::GetLocalAddress(const std::string& remoteAddress) {
    return InterfaceFacing(remoteAddress).Local().address;
}

Transport MediaTransportPool::GetTransport(const std::string& remoteAddress) {
    const ScopedDelay delay(DelayLog(), "MediaTransportPool::GetTransport", nullptr, nullptr, 80, 120);
    signalizationThread.Report();
    Transport transport = InterfaceFacing(remoteAddress).TakeTransport();
    transport->SimulateLoss(lossPercent_);
    signalizationThread.Report();
    return transport;
}

void MediaTransportPool::ReleaseTransport(const stack::UdpMediaTransport& transport) {
    for (const auto& candidate : interfaces_) {
        if (candidate->Release(transport))
            return;
    }
    Throw("invalid media transport");
}

void MediaTransportPool::SetLossProbability(double probability) {
    const int percent = probability > 0 ? static_cast<int>(std::min(probability, 1.0) * 100) : 0;
    lossPercent_ = percent;
    for (const auto& transports : interfaces_)
        transports->SimulateLoss(percent);
}

}  // namespace zelmo
