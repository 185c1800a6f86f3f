#include "media/terms/PlayerFormat.h"

#include "services/Log.h"
#include "services/Payload.h"

namespace zelmo {
namespace {

WavFormat NeededFormat(int payloadType) {
    if (payloadType == PayloadType::Pcma)
        return kALawFormat;
    if (payloadType == PayloadType::Pcmu)
        return kMuLawFormat;
    return {payloadType == PayloadType::G723 ? WavTag::G723 : WavTag::G729, 1, kSampleRate, 0, 0, 0};
}

}  // namespace

bool FitsPayloadType(const WavFormat& format, int payloadType) {
    if (payloadType == PayloadType::Pcma || payloadType == PayloadType::Pcmu)
        return format == NeededFormat(payloadType);
    const WavFormat needed = NeededFormat(payloadType);
    return format.channels == needed.channels && format.samplesPerSecond == needed.samplesPerSecond &&
           format.formatTag == needed.formatTag;
}

void LogUnfitFile(const std::string& playerName, const std::string& fileName, const std::string& found,
                  int payloadType) {
    Log(LogModule::General, LogLevel::Warning, nullptr,
        "player %s: '%s' %s; payload type %i (%s) needs %s, and the player does not convert", playerName.c_str(),
        fileName.c_str(), found.c_str(), payloadType, GetPayloadInfo(payloadType).name,
        DescribeWavFormat(NeededFormat(payloadType)).c_str());
}

}  // namespace zelmo
