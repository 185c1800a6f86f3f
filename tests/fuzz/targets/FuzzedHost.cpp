#include "tests/fuzz/targets/FuzzedHost.h"

#include <climits>

#include "common/ObjectRegistry.h"
#include "services/MediaGatewayCommon.h"
#include "services/Resources.h"
#include "stack/rtp/MediaEndpoint.h"
#include "tests/fuzz/targets/Target.h"

namespace zelmo::test {
namespace {

struct IgnoredRtpEvents : Implements<IRFC2833EventHandler> {
    HRESULT OnReceivedDigit(BSTR) override { return S_OK; }
    HRESULT OnReceivedFirstRtpPacket(BSTR, long) override { return S_OK; }
};

bool TellsOfDefect(const LogRecord& record) {
    // The Via hook reports a destination without a route in the same words.
    return record.level == LogLevel::Error && record.text.starts_with("unknown exception in ") &&
           !record.text.ends_with("GetBestInterface() failed");
}

size_t LiveObjects() {
    return Services().objectRegistry.Require()->Count();
}

}  // namespace

FuzzedHost::FuzzedHost() {
    settings->Set(Setting::ReceiverWatchdogMs, INT_MAX);
    log->keptLevel = LogLevel::Debug;
    log->onLog = [](const LogRecord& record) {
        Check(!TellsOfDefect(record), "no fault and no stray exception", record.text);
    };
    StartByHand();
    StopReceiverThreads();
    idleObjects_ = LiveObjects();
}

HRESULT FuzzedHost::AnswerWithTerm(ISessionDescription& offer, ComPtr<ILocalRTPTerm>& term) {
    return gateway->CreateLocalRTPTermOnRemoteSDPOffer(Bstr("call"), settings.Get(), MakeCom<IgnoredRtpEvents>().Get(),
                                                       &offer, MediaDirection::SendReceive, 0, 0, PayloadType::None,
                                                       PayloadType::None, term.Put());
}

void FuzzedHost::ReceiveMedia() {
    const ReadAccess access("FuzzedHost::ReceiveMedia");
    Services().mediaEndpoint.Require()->Queue().Poll(0ms);
}

void FuzzedHost::EndInput() {
    Check(HandleEventsUntil([&] { return LiveObjects() == idleObjects_; }), "no unfreed resources");
    log->Clear();
}

}  // namespace zelmo::test
