#include "tests/gateway/messages/Redirection.h"

namespace zelmo::test {
namespace {

using MessageHeaders = CallFixture;

TEST_F(MessageHeaders, TheHostSeesContactsAndExtensionHeadersInTheirOrder) {
    const auto headers =
        HeadersOfARedirection(host, peer,
                              {R"(Contact: "A, B" <sip:a@10.0.0.1;transport=udp>;expires=60, tel:1234;q=0.5)",
                               "Expires: 5", "diversion: <sip:x@y>, <sip:z@y>", "k: timer",
                               "m: <sip:c@10.0.0.2?Subject=x>", "Event: refer;id=3", "Retry-After: 5", "X-Empty:"});
    ASSERT_TRUE(headers);

    EXPECT_THAT(LinesOf(headers.Get()),
                ElementsAre("Contact: sip:a@10.0.0.1;transport=udp", "Contact: tel:1234",
                            "diversion: <sip:x@y>, <sip:z@y>", "Contact: sip:c@10.0.0.2", "Event: refer", "X-Empty: "));
    for (const long index : {6, -1}) {
        Bstr name, value;
        EXPECT_EQ(headers->GetHeader(index, name.Put(), value.Put()), E_FAIL);
        EXPECT_TRUE(LoggedError("exception in MessageHeaders::GetHeader list index out of bounds"));
    }
}

TEST_F(MessageHeaders, TheHostsAreAppendedUnlessOneIsUnreadableOrWouldAddMore) {
    struct Faulty : Implements<IMessageHeaders> {
        Faulty(HRESULT ofCount, HRESULT ofHeader) : countResult(ofCount), headerResult(ofHeader) {}
        HRESULT get_Count(long* count) override { return *count = 1, countResult; }
        HRESULT GetHeader(long, BSTR*, BSTR*) override { return headerResult; }
        HRESULT countResult, headerResult;
    };
    const std::pair<ComPtr<IMessageHeaders>, const char*> cases[] = {
        {MakeCom<Faulty>(E_FAIL, S_OK), "headers->get_Count(&count) failed: HRESULT = 0x80004005"},
        {MakeCom<Faulty>(S_OK, E_FAIL), "headers->GetHeader(index, &name, &value) failed: HRESULT = 0x80004005"},
        {MakeCom<Faulty>(S_OK, S_OK), "Assertion failed: name != 0"},
        {HeadersOf({{"X-A", "1"}, {"X-B", "2\nEvil: 1"}}), "header 1"},
        {HeadersOf({{"Evil: 1\rX-A", "1"}}), "header 0"},
    };
    for (const auto& [headers, error] : cases) {
        EXPECT_EQ(host.NewCall()->Place(host, {.headers = headers}), E_FAIL);
        EXPECT_TRUE(LoggedError(error));
    }

    host.Place({.headers = HeadersOf({{"Max-Forwards", "9"}, {"X-A", "100%s"}})});
    EXPECT_THAT(peer.Expect("INVITE").Headers("Max-Forwards"), ElementsAre("70", "9"));
    EXPECT_EQ(host.log->Count(">> IMessageHeaders::GetHeader() returns 'X-A' = '100%s'"), 1);
}

}  // namespace
}  // namespace zelmo::test
