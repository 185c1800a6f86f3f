#include "media/rtp/UdpProxy.h"

#include "services/Log.h"
#include "services/Resources.h"
#include "services/SignalizationTasks.h"

namespace zelmo {
namespace {

constexpr int kPacketsPerProgressLine = 10;

/// Takes a transport that faces the host, tells the caller where it is bound, and returns that for the trace.
std::string TakeTransport(std::optional<TransportLease>& lease, const std::string& host, BSTR* localAddress,
                          long* localPort, const char* method) {
    RequireArgument(localAddress, "localAddress", method);
    RequireArgument(localPort, "localPort", method);
    const stack::SocketAddress& local = lease.emplace(host).Transport().RtpAddress();
    *localAddress = Bstr(local.Host()).Detach();
    *localPort = local.port;
    return local.ToString();
}

}  // namespace

/// A party's address. It is resolved before the resources lock is taken: all audio would wait for the name server.
struct UdpProxy::Endpoint {
    Endpoint(std::string givenHost, long port)
        : host(std::move(givenHost)),
          text(host + ':' + std::to_string(port)),
          status(pj_sockaddr_in_init(address, host, port)) {}

    std::string host;
    std::string text;
    stack::SocketAddress address;
    stack::Status status;
};

UdpProxy::UdpProxy(std::string name)
    : ComObject("UdpProxy"), name_(std::move(name)), live_(this, "UdpProxy", "UdpProxy::UdpProxy", name_) {}

void UdpProxy::Dispose() {
    RunOutsideMediaCallback([this] {
        Trace(name_.c_str(), ">> IUdpProxy::dtor()");
        if (party1_.lease || party2_.lease) {
            const WriteAccess access("UdpProxy::Release");
            ReleaseTransports();
        }
        delete this;
    });
}

HRESULT UdpProxy::Connect1(BSTR address, long port, BSTR* localAddress, long* localPort) {
    static constexpr const char* kMethod = "UdpProxy::Connect1";
    return PublicMethod(kMethod, [&] {
        const Endpoint endpoint(RequireText(address, "address", kMethod), port);
        const WriteAccess access(kMethod);
        Trace(name_.c_str(), ">> IUdpProxy::Connect1(%s)", endpoint.text.c_str());
        Assert(!party1_.lease, "transport1 == 0");
        const std::string local = TakeTransport(party1_.lease, endpoint.host, localAddress, localPort, kMethod);
        Attach(party1_, endpoint, &UdpProxy::OnReceivedUdpPacket1);
        Trace(name_.c_str(), "<< IUdpProxy::Connect1(%s) returns %s", endpoint.text.c_str(), local.c_str());
    });
}

HRESULT UdpProxy::BeginConnect2(BSTR address, BSTR* localAddress, long* localPort) {
    static constexpr const char* kMethod = "UdpProxy::BeginConnect2";
    return PublicMethod(kMethod, [&] {
        const std::string host = RequireText(address, "address", kMethod);
        const WriteAccess access(kMethod);
        Trace(name_.c_str(), ">> IUdpProxy::BeginConnect2(%s)", host.c_str());
        Assert(!party2_.lease, "transport2 == 0");
        const std::string local = TakeTransport(party2_.lease, host, localAddress, localPort, kMethod);
        Trace(name_.c_str(), "<< IUdpProxy::BeginConnect2(%s) returns %s", host.c_str(), local.c_str());
    });
}

HRESULT UdpProxy::EndConnect2(BSTR address, long port) {
    static constexpr const char* kMethod = "UdpProxy::EndConnect2";
    return PublicMethod(kMethod, [&] {
        const Endpoint endpoint(RequireText(address, "address", kMethod), port);
        const WriteAccess access(kMethod);
        Trace(name_.c_str(), ">> IUdpProxy::EndConnect2(%s)", endpoint.text.c_str());
        Assert(!transport2Attached_ && party2_.lease, "transport2Attached == false && transport2 != 0");
        Attach(party2_, endpoint, &UdpProxy::OnReceivedUdpPacket2);
        transport2Attached_ = true;
    });
}

HRESULT UdpProxy::Destroy() {
    static constexpr const char* kMethod = "UdpProxy::Destroy";
    return PublicMethod(kMethod, [&] {
        const WriteAccess access(kMethod);
        Trace(name_.c_str(), ">> IUdpProxy::Destroy()");
        ReleaseTransports();
        const char* text1 = party1_.text.c_str();
        const char* text2 = party2_.text.c_str();
        Log(LogModule::UdpRelay, LogLevel::Debug, name_.c_str(),
            "destroyed UDP proxy. transferred %li bytes from %s to %s, %li bytes from %s to %s", party1_.bytes, text1,
            text2, party2_.bytes, text2, text1);
    });
}

void UdpProxy::Attach(Party& party, const Endpoint& endpoint, Receiver receiver) {
    party.lease->RequireUsable();
    CheckPjStatus(nullptr, endpoint.status);
    party.lease->Transport().Attach({endpoint.address, endpoint.address, std::bind_front(receiver, this), nullptr});
    party.address = endpoint.address;
    party.text = endpoint.text;
}

void UdpProxy::ReleaseTransports() {
    for (Party* party : {&party1_, &party2_}) {
        if (party->lease)
            party->lease->Transport().Detach();
        party->address.reset();
        party->lease.reset();
    }
}

void UdpProxy::OnReceivedUdpPacket1(const stack::Datagram& datagram) {
    CatchException("UdpProxy::OnReceivedUdpPacket1", [&] { Relay(datagram, 1, party1_, party2_); });
}

void UdpProxy::OnReceivedUdpPacket2(const stack::Datagram& datagram) {
    CatchException("UdpProxy::OnReceivedUdpPacket2", [&] { Relay(datagram, 2, party2_, party1_); });
}

void UdpProxy::Relay(const stack::Datagram& datagram, int endpointNumber, Party& from, const Party& to) {
    if (datagram.status != stack::Status::Success) {
        Log(LogModule::General, LogLevel::Warning, name_.c_str(), "endpoint%i UDP recv() error %i", endpointNumber,
            ToNumber(datagram.status));
        return;
    }
    // Any port will do: a party need not send from the one on which it listens.
    if (!to.address || datagram.source.ip != from.address->ip)
        return;

    to.lease->Transport().SendRtp(datagram.bytes);
    from.bytes += std::ssize(datagram.bytes);
    if (++from.packets % kPacketsPerProgressLine == 1) {
        Log(LogModule::UdpRelay, LogLevel::Verbose, name_.c_str(), "transferred %li bytes from %s to %s", from.bytes,
            from.text.c_str(), to.text.c_str());
    }
}

}  // namespace zelmo
