#include "stack/stun/StunClient.h"

#include <algorithm>
#include <array>

#include "stack/NetworkOrder.h"
#include "stack/Random.h"

namespace zelmo::stack {
namespace {

constexpr int kAttempts = 4;
constexpr size_t kHeaderSize = 20;
constexpr size_t kTransactionIdOffset = 4;
constexpr size_t kAttributeHeaderSize = 4;
constexpr size_t kLargestResponse = 1500;
constexpr uint32_t kMagicCookie = 0x2112A442;
constexpr uint8_t kFamilyIpv4 = 1;

enum MessageType : uint16_t { kBindingRequest = 0x0001, kBindingResponse = 0x0101 };
enum AttributeType : uint16_t { kMappedAddress = 0x0001, kXorMappedAddress = 0x0020 };

using Request = std::array<uint8_t, kHeaderSize>;

/// The transaction id begins with RFC 5389's magic cookie: to an older server that is just part of the id.
Request MakeRequest() {
    Request request{};
    PacketWriter writer(request);
    writer.Put16(kBindingRequest);
    writer.Put16(0);  // The length of the attributes.
    writer.Put32(kMagicCookie);
    FillRandom(std::span(request).subspan(writer.Written().size()));
    return request;
}

bool Answers(ByteSpan response, ByteSpan request) {
    return response.size() >= kHeaderSize && Read16(response, 0) != kBindingRequest &&
           std::ranges::equal(response.first(kHeaderSize).subspan(kTransactionIdOffset),
                              request.subspan(kTransactionIdOffset));
}

std::optional<SocketAddress> FindAddress(ByteSpan response, AttributeType type, uint32_t mask) {
    for (size_t offset = kHeaderSize; offset + kAttributeHeaderSize <= response.size();) {
        const size_t length = Read16(response, offset + 2);
        const ByteSpan value = response.subspan(offset + kAttributeHeaderSize);
        if (Read16(response, offset) == type && length == 8 && value.size() >= length && value[1] == kFamilyIpv4)
            return SocketAddress{Read32(value, 4) ^ mask, static_cast<uint16_t>(Read16(value, 2) ^ mask >> 16)};
        offset += kAttributeHeaderSize + (length + 3) / 4 * 4;
    }
    return std::nullopt;
}

Status ReadMappedAddress(ByteSpan response, SocketAddress& mapped) {
    // Some NATs rewrite their own address wherever they find it in a packet, so the disguised form comes first.
    std::optional<SocketAddress> address = FindAddress(response, kXorMappedAddress, kMagicCookie);
    if (!address)
        address = FindAddress(response, kMappedAddress, 0);
    if (Read16(response, 0) != kBindingResponse || !address)
        return Status::NotFound;
    mapped = *address;
    return Status::Success;
}

Status AwaitResponse(const UdpSocket& socket, const Request& request, std::chrono::milliseconds limit,
                     SocketAddress& mapped) {
    using Clock = std::chrono::steady_clock;
    std::array<uint8_t, kLargestResponse> buffer;
    const auto deadline = Clock::now() + limit;
    for (auto now = Clock::now(); now < deadline; now = Clock::now()) {
        const auto datagram = socket.Receive(buffer, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
        if (datagram && Answers(datagram->bytes, request))
            return ReadMappedAddress(datagram->bytes, mapped);
    }
    return Status::TimedOut;
}

}  // namespace

Status pjstun_get_mapped_addr(const UdpSocket& socket, std::string_view serverHost, long serverPort,
                              SocketAddress& mapped, std::chrono::milliseconds interval) {
    SocketAddress server;
    if (const Status status = pj_sockaddr_in_init(server, serverHost, serverPort); status != Status::Success)
        return status;
    const Request request = MakeRequest();
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        Status status = socket.SendTo(request, server);
        if (status == Status::Success)
            status = AwaitResponse(socket, request, interval, mapped);
        if (status != Status::TimedOut)
            return status;
    }
    return Status::TimedOut;
}

}  // namespace zelmo::stack
