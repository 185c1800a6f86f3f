#include <gtest/gtest.h>

#include <future>

#include "stack/stun/StunClient.h"
#include "tests/support/Files.h"

namespace zelmo::stack {
namespace {

using namespace std::chrono_literals;
using test::Bytes;

constexpr uint16_t kBindingResponse = 0x0101;
constexpr uint16_t kBindingError = 0x0111;
const Bytes kOddSizedAttribute = {0x80, 0x22, 0, 3, 'a', 'b', 'c', 0};
const Bytes kMapped = {0, 0x01, 0, 8, 0, 1, 0x13, 0xC4, 192, 0, 2, 7};
// The IPv4 example of RFC 5769 section 2.2.
const Bytes kXorMapped = {0, 0x20, 0, 8, 0, 1, 0xA1, 0x47, 0xE1, 0x12, 0xA6, 0x43};

class StunClient : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(client_.Open({}), Status::Success);
        ASSERT_EQ(server_.Open(*SocketAddress::Parse("127.0.0.3", 3478)), Status::Success);
    }

    std::future<Status> Query(std::chrono::milliseconds interval = 20s) {
        return std::async(std::launch::async,
                          [=, this] { return pjstun_get_mapped_addr(client_, "127.0.0.3", 3478, mapped_, interval); });
    }

    /// Empty when none comes.
    Bytes NextRequest(std::chrono::milliseconds limit = 20s) {
        Bytes buffer(100);
        const auto request = server_.Receive(buffer, limit);
        buffer.resize(request ? request->bytes.size() : 0);
        return buffer;
    }

    void Respond(Bytes message, uint16_t type, const std::vector<Bytes>& attributes) {
        ASSERT_EQ(message.size(), 20);
        for (const Bytes& attribute : attributes)
            message.insert(message.end(), attribute.begin(), attribute.end());
        message[0] = type >> 8;
        message[1] = type & 0xFF;
        message[3] = message.size() - 20;
        server_.SendTo(message, *SocketAddress::Parse("127.0.0.2", client_.LocalAddress().port));
    }

    UdpSocket client_, server_;
    SocketAddress mapped_;
};

TEST_F(StunClient, ReadsEitherFormOfTheAddressAndOnlyFromTheAnswerToItsRequest) {
    const struct {
        uint16_t type;
        std::vector<Bytes> attributes;
        std::string expected;
    } cases[] = {
        {kBindingResponse, {kOddSizedAttribute, kMapped}, "192.0.2.7:5060"},
        {kBindingResponse, {kMapped, kXorMapped}, "192.0.2.1:32853"},
        {kBindingResponse, {Bytes(kMapped.begin(), kMapped.end() - 1)}, ""},
        {kBindingResponse, {{0x80, 0x22, 0xFF, 0xFF}, kMapped}, ""},
        {kBindingError, {kMapped}, ""},
    };
    for (const auto& [type, attributes, expected] : cases) {
        auto result = Query();
        const Bytes request = NextRequest();
        Bytes forged = request;
        forged.back() ^= 1;
        Respond(forged, kBindingResponse, {{0, 0x01, 0, 8, 0, 1, 6, 6, 6, 6, 6, 6}});
        Respond(request, type, attributes);
        EXPECT_EQ(result.get() == Status::Success ? mapped_.ToString() : "", expected);
    }
}

TEST_F(StunClient, RepeatsTheRequestAndThenGivesUp) {
    EXPECT_EQ(Query(5ms).get(), Status::TimedOut);
    const Bytes first = NextRequest();
    for (int repeat = 0; repeat < 3; ++repeat)
        EXPECT_EQ(NextRequest(), first);
    EXPECT_TRUE(NextRequest(0ms).empty());
}

}  // namespace
}  // namespace zelmo::stack
