#include "tests/media/rtp/RtpFixture.h"

namespace zelmo::test {
namespace {

using testing::ElementsAre;
using testing::IsEmpty;

class UdpProxyTest : public RtpPeerFixture {
protected:
    UdpProxyTest() { Require(host->CreateUdpProxy(Bstr("relay"), proxy.Put()), "CreateUdpProxy"); }

    HRESULT Connect1(const char* address = "127.0.0.3") {
        return Local(side1, [&](BSTR* local, long* port) { return proxy->Connect1(Bstr(address), 4000, local, port); });
    }
    HRESULT BeginConnect2() {
        return Local(side2,
                     [&](BSTR* local, long* port) { return proxy->BeginConnect2(Bstr("127.0.0.5"), local, port); });
    }
    HRESULT EndConnect2() { return proxy->EndConnect2(Bstr("127.0.0.5"), 6000); }

    void ConnectBoth() {
        for (const HRESULT result : {Connect1(), BeginConnect2(), EndConnect2()})
            Require(result, "connecting the relay");
    }

    ComPtr<IUdpProxy> proxy;
    UdpPeer party2{"127.0.0.5", 6000};
    stack::SocketAddress side1, side2;

private:
    static HRESULT Local(stack::SocketAddress& side, const std::function<HRESULT(BSTR*, long*)>& connect) {
        Bstr address;
        long port = 0;
        const HRESULT result = connect(address.Put(), &port);
        if (result == S_OK)
            side = Address(address.Narrow(), port);
        return result;
    }
};

TEST_F(UdpProxyTest, RelaysBetweenItsTwoPartiesAndNobodyElse) {
    ConnectBoth();
    for (int i = 0; i < 25; ++i)
        Deliver(peer, Bytes(100, i), side1);
    const std::vector<Bytes> relayed = party2.Drain();
    ASSERT_EQ(relayed.size(), 25U);
    EXPECT_EQ(relayed.back(), Bytes(100, 24));
    EXPECT_EQ(Logged("00 bytes from 127.0.0.3:4000 to 127.0.0.5:6000"), 3U);
    EXPECT_EQ(Logged("transferred 2100 bytes"), 1U);

    Deliver(stranger, {9}, side1);
    Deliver(party2, {9}, side1);
    Deliver(peer, {9}, side2);
    Deliver(party2, Bytes(1501), side2);
    Deliver(party2, {9}, {side2.ip, static_cast<uint16_t>(side2.port + 1)});
    Deliver(party2, {}, side2);
    Deliver(UdpPeer("127.0.0.5"), Bytes(1500, 2), side2);
    EXPECT_THAT(peer.Drain(), ElementsAre(Bytes(), Bytes(1500, 2)));
    EXPECT_THAT(party2.Drain(), IsEmpty());

    EXPECT_EQ(proxy->Destroy(), S_OK);
    EXPECT_EQ(proxy->Destroy(), S_OK);
    EXPECT_EQ(Logged("destroyed UDP proxy. transferred 2500 bytes from 127.0.0.3:4000 to 127.0.0.5:6000, 1500 bytes "
                     "from 127.0.0.5:6000 to 127.0.0.3:4000"),
              2U);
    EXPECT_EQ(Logged("released media transport"), 2U);
}

TEST_F(UdpProxyTest, NothingFlowsUntilBothHalvesAreConnectedAndEachStepWorksOnce) {
    EXPECT_EQ(EndConnect2(), E_FAIL);
    ASSERT_EQ(BeginConnect2(), S_OK);
    ASSERT_EQ(Connect1(), S_OK);
    Deliver(peer, {1}, side1);
    Deliver(party2, {1}, side2);
    ASSERT_EQ(EndConnect2(), S_OK);
    Deliver(peer, {2}, side1);
    EXPECT_THAT(party2.Drain(), ElementsAre(Bytes{2}));
    EXPECT_THAT(peer.Drain(), IsEmpty());

    for (const HRESULT again : {Connect1(), BeginConnect2(), EndConnect2()})
        EXPECT_EQ(again, E_FAIL);
    EXPECT_EQ(Logged("Assertion failed: transport1 == 0"), 1U);
    EXPECT_EQ(Logged("Assertion failed: transport2 == 0"), 1U);
    EXPECT_EQ(Logged("Assertion failed: transport2Attached == false && transport2 != 0"), 2U);

    proxy->Destroy();
    EXPECT_EQ(Connect1("nowhere.invalid"), E_FAIL);
    EXPECT_EQ(BeginConnect2(), S_OK);
    EXPECT_EQ(EndConnect2(), E_FAIL);
    proxy->Destroy();
    EXPECT_EQ(Logged("released media transport"), 4U);
}

TEST_F(UdpProxyTest, ANullAddressIsRefusedAndChangesNothing) {
    Bstr local;
    long port = 0;
    EXPECT_EQ(proxy->Connect1(nullptr, 4000, local.Put(), &port), E_FAIL);
    EXPECT_EQ(proxy->BeginConnect2(nullptr, local.Put(), &port), E_FAIL);
    EXPECT_EQ(BeginConnect2(), S_OK);
    EXPECT_EQ(proxy->EndConnect2(nullptr, 6000), E_FAIL);
    EXPECT_EQ(Logged("arguement 'address' cannot be NULL in UdpProxy::"), 3U);
    EXPECT_EQ(Connect1(), S_OK);
    EXPECT_EQ(EndConnect2(), S_OK);
}

TEST_F(UdpProxyTest, ALastReleaseWithoutDestroyGivesTheTransportsBack) {
    ConnectBoth();
    proxy.Reset();
    Deliver(peer, {1}, side1);
    EXPECT_THAT(party2.Drain(), IsEmpty());
    EXPECT_EQ(Logged("released media transport"), 2U);
    auto term = Answer();
    Finish(term);
}

}  // namespace
}  // namespace zelmo::test
