// What a host that was built against another copy of the declarations relies on.
#include <dlfcn.h>
#include <gmock/gmock.h>

#include <bit>

#include "interfaces/MediaGateway.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

using namespace Zelmo_SIP;

const std::string kLibrary = ZELMO_LIBRARY_DIR "/libZelmo.SIP.unmanaged.so";

/// In the Itanium C++ ABI, a pointer to a virtual function holds one more than its offset in the table.
template <class... Methods>
std::vector<size_t> Slots(Methods... methods) {
    return {(std::bit_cast<std::array<size_t, 2>>(methods)[0] / sizeof(void*))...};
}

MATCHER_P(CountFrom, first, "") {
    size_t expected = first;
    return std::all_of(arg.begin(), arg.end(), [&](size_t slot) { return slot == expected++; });
}

TEST(HostAbi, EverySlotIsInItsPlace) {
    using G = IMediaGateway;
    EXPECT_THAT(
        Slots(&G::QueryInterface, &G::AddRef, &G::Release, &G::Create, &G::CreateWithLocalAudioDevice, &G::Destroy,
              &G::HandleEvents, &G::LockMedia, &G::UnlockMedia, &G::LoadProfile, &G::RegisterThread,
              &G::CreateInviteSessionUAC, &G::BeginRegisterUAC, &G::CreateLocalPlayer, &G::CreateLocalTtsPlayer,
              &G::CreateLocalMemoryPlayer, &G::CreateLocalRecorderWAVPCMA, &G::CreateLocalSpeechRecognizer,
              &G::BeginCreateLocalRTPTermOnLocalSDPOffer, &G::CreateLocalRTPTermOnRemoteSDPOffer,
              &G::CreateLocalRTPTermForHeadset, &G::CreateEchoChannelTester, &G::CreateDelayChannel, &G::CreateUdpProxy,
              &G::SetSipTransportDisabled, &G::SetSipPacketLossProbability, &G::SetMediaPacketLossProbability,
              &G::GetStatusHtml, &G::GetVersion),
        CountFrom(0));
    using C = IMediaGatewayCallback;
    EXPECT_THAT(Slots(&C::OnCreatedSession_UAS, &C::Reserved8, &C::OnReceivedSipMessage, &C::OnTransmittedSipMessage,
                      &C::WriteLog, &C::GetLogLevel),
                CountFrom(7));
    using A = ISIPUserAgent;
    EXPECT_THAT(Slots(&A::ChangeEarlyStatusUAS, &A::EndSession, &A::SendRefer, &A::RedirectUsing302, &A::SendInfo,
                      &A::SendUpdateRequest, &A::SendByeRequest, &A::SetName, &A::Change),
                CountFrom(3));
    using M = ISIPUAManager;
    EXPECT_THAT(Slots(&M::OnStateChanged, &M::OnReceivedInfo, &M::OnReceivedUpdate, &M::OnUpdateTransactionEnded,
                      &M::OnReceivedRefer),
                CountFrom(7));
    using T = ILocalMediaTerm;
    EXPECT_THAT(Slots(&T::Destroy, &T::CreateConnection, &T::DestroyConnection, &T::GetPointer, &T::get_name,
                      &T::DestroyAllConnections),
                CountFrom(3));
    using R = ILocalRTPTerm;
    EXPECT_THAT(Slots(&R::GetMediaSessionDescription, &R::ModifyMediaSessionDescription, &R::get_PayloadType,
                      &R::SetRemoteSDP, &R::get_MediaSessionAge, &R::SendRFC2833Digit, &R::get_CanSendDTMFWithRFC2833,
                      &R::get_direction, &R::put_direction, &R::CreateVoiceProcessor, &R::DestroyVoiceProcessor),
                CountFrom(3));
    for (const auto& slots : {
             Slots(&IMessageHeaders::get_Count, &IMessageHeaders::GetHeader),
             Slots(&IReferee::AnswerReferTransaction, &IReferee::Notify),
             Slots(&IReferer::OnNotify, &IReferer::OnReferTransactionStateChanged),
             Slots(&ISDPAgent::Offer, &ISDPAgent::NotImplemented),
             Slots(&ILocalAudioDevice::get_gain, &ILocalAudioDevice::put_gain),
             Slots(&IEchoChannelTester::GetCorrelation, &IEchoChannelTester::GetLength, &IEchoChannelTester::Reset),
             Slots(&IDelayChannel::get_delay, &IDelayChannel::put_delay, &IDelayChannel::get_gain,
                   &IDelayChannel::put_gain),
             Slots(&IUdpProxy::Connect1, &IUdpProxy::BeginConnect2, &IUdpProxy::EndConnect2, &IUdpProxy::Destroy),
             Slots(&IRFC2833EventHandler::OnReceivedDigit, &IRFC2833EventHandler::OnReceivedFirstRtpPacket),
         })
        EXPECT_THAT(slots, CountFrom(3));
    for (const auto& slots : {
             Slots(&ISettings::GetIntSettingsValue, &ISettings::GetStringSettingsValue),
             Slots(&IRegisterAuthServer::GetUserPassword, &IRegisterAuthServer::OnUserRegistered),
             Slots(&IRegisterClientEventHandler::OnRegistrationStatus),
             Slots(&IPlayerEventHandler::OnEndOfFile, &IPlayerEventHandler::OnError,
                   &IPlayerEventHandler::OnTtsNotification),
         })
        EXPECT_THAT(slots, CountFrom(7));
    static_assert(offsetof(SAFEARRAY, pvData) == 16 && offsetof(SAFEARRAY, lLbound) == 28);
}

TEST(HostAbi, TheLibraryLoadsByItselfAndExportsOneFunction) {
    EXPECT_EQ(RunCommand({"nm", "--dynamic", "--defined-only", "--just-symbols", kLibrary}), "CreateMediaGateway\n");
    void* library = dlopen(kLibrary.c_str(), RTLD_NOW);
    ASSERT_TRUE(library) << dlerror();
    const auto create = reinterpret_cast<decltype(&CreateMediaGateway)>(dlsym(library, "CreateMediaGateway"));
    ComPtr<IMediaGateway> gateway;
    ASSERT_EQ(create(gateway.Put()), S_OK);
    long version = 0;
    EXPECT_EQ(gateway->GetVersion(&version), S_OK);
    EXPECT_EQ(version, 10);
    EXPECT_EQ(gateway.As<IUnknown>().Get(), gateway.Get());
    void* other = &other;
    EXPECT_EQ(gateway->QueryInterface(ILocalMediaTerm::kIid, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
}

TEST(Bstr, IsCountedUtf16AndReplacesWhatIsInvalid) {
    const Bstr text("aé€😀");
    EXPECT_EQ(std::u16string(text), u"aé€😀");
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(static_cast<BSTR>(text))[-1], 10U);
    EXPECT_EQ(text.Narrow(), "aé€😀");

    EXPECT_EQ(AnsiToWide("\x80|\xC0\xAF|\xE2\x82|\xED\xA0\x80|\xE0\x80\x80|\xF4\x90\x80\x80|\xF0"),
              u"\uFFFD|\uFFFD\uFFFD|\uFFFD|\uFFFD|\uFFFD|\uFFFD|\uFFFD");
    const char16_t strays[] = {0xDC00, u'a', 0xD800, u'b', 0xD800, 0};
    EXPECT_EQ(WideToAnsi(strays), "\uFFFDa\uFFFDb\uFFFD");
}

}  // namespace
}  // namespace zelmo::test
