// What a host that was built against another copy of the declarations relies on.
#include <dlfcn.h>
#include <gmock/gmock.h>

#include <bit>
#include <cstdio>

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
             Slots(&ISessionDescription::GetText, &ISessionDescription::Reserved4, &ISessionDescription::Reserved5),
             Slots(&ISDPOfferer::Answer),
             Slots(&IRegisterClient::Unregister),
             Slots(&ISpeechRecognizerEventHandler::OnRecognizedCommand),
             Slots(&IDispatch::GetTypeInfoCount, &IDispatch::GetTypeInfo, &IDispatch::GetIDsOfNames,
                   &IDispatch::Invoke),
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
    static_assert(sizeof(HRESULT) == 4 && sizeof(VARIANT_BOOL) == 2 && sizeof(IID) == 16 && sizeof(long) == 8);
    static_assert(sizeof(Setting) == sizeof(long) && sizeof(LogModule) == sizeof(long) &&
                  sizeof(LogLevel) == sizeof(long) && sizeof(CallState) == sizeof(long) &&
                  sizeof(SubscriptionState) == sizeof(long));
}

/// The registry form of an IID, as hosts write it.
std::string Text(const IID& iid) {
    char text[37];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", iid.Data1, iid.Data2,
                  iid.Data3, iid.Data4[0], iid.Data4[1], iid.Data4[2], iid.Data4[3], iid.Data4[4], iid.Data4[5],
                  iid.Data4[6], iid.Data4[7]);
    return text;
}

TEST(HostAbi, EveryInterfaceHasItsId) {
    const std::pair<IID, const char*> ids[] = {
        {IUnknown::kIid, "00000000-0000-0000-C000-000000000046"},
        {IDispatch::kIid, "00020400-0000-0000-C000-000000000046"},
        {IMediaGateway::kIid, "7C4F06EE-F768-41D7-943C-B223E147324C"},
        {ISIPUserAgent::kIid, "6000C8B9-9038-40F6-8C13-751D024EC81A"},
        {ISDPAgent::kIid, "7AD376BB-FFE5-423B-A58D-09AE6909BE6F"},
        {ISDPOfferer::kIid, "ECC95DD7-3C04-4DCB-BAA1-24678D1CD3D5"},
        {IReferee::kIid, "D6A9A819-36E8-42E5-B003-379A7A0EA19C"},
        {IRegisterClient::kIid, "653F5CEF-0ABF-42FD-A0DA-74FA148766DE"},
        {ISessionDescription::kIid, "8AFA2570-5820-4A60-BE93-921CAFCEC9E3"},
        {IMessageHeaders::kIid, "2ACD97D3-7C60-4D4A-86CA-9E2D9278F9EB"},
        {ILocalMediaTerm::kIid, "FF514DD9-8EC6-44ED-9F9C-CAC076DCA7E0"},
        {ILocalRTPTerm::kIid, "821F1808-396A-45A8-97A1-20B911619A21"},
        {ILocalAudioDevice::kIid, "04CFB875-0C78-4ECE-A61E-C335A2D2BE05"},
        {IEchoChannelTester::kIid, "ADFB8A3B-C2C0-474D-A54D-837493DAEC8E"},
        {IDelayChannel::kIid, "A089B6D3-65FC-4FB4-BBE4-4A52EBFF3852"},
        {IUdpProxy::kIid, "CBBA8FB7-D3DC-4E6F-B65E-B1AE90BB8281"},
    };
    for (const auto& [iid, text] : ids)
        EXPECT_EQ(Text(iid), text);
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
    EXPECT_EQ(SysAllocStringLen(nullptr, 0x80000000), nullptr);

    EXPECT_EQ(AnsiToWide("\x80|\xC0\xAF|\xE2\x82|\xED\xA0\x80|\xE0\x80\x80|\xF4\x90\x80\x80|\xF0"),
              u"\uFFFD|\uFFFD\uFFFD|\uFFFD|\uFFFD|\uFFFD|\uFFFD|\uFFFD");
    const char16_t strays[] = {0xDC00, u'a', 0xD800, u'b', 0xD800, 0};
    EXPECT_EQ(WideToAnsi(strays), "\uFFFDa\uFFFDb\uFFFD");
}

}  // namespace
}  // namespace zelmo::test
