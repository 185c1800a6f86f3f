#include "converter/AcmConverter.h"

#include <soxr.h>

#include <algorithm>
#include <utility>

#include "converter/codecs/SpareMemory.h"

namespace zelmo {
namespace {

/// soxr's buffers grow with the ratio of the rates, and so does the output for a header with a damaged rate.
constexpr int64_t kLargestRatio = 256;
/// Several times what soxr's filters and buffers take at that ratio.
constexpr size_t kResamplerBytes = size_t{4} << 20;
constexpr size_t kDestinationSamples = 4096;

}  // namespace

AcmConverter::AcmConverter(Sink sink) : sink_(std::move(sink)), stream_(nullptr, soxr_delete) {}

bool AcmConverter::Open(int sourceRate, int destinationRate) {
    Close();
    const auto [lower, higher] = std::minmax(sourceRate, destinationRate);
    if (lower <= 0 || higher > lower * kLargestRatio)
        return false;
    destination_.resize(kDestinationSamples);
    RequireSpareMemory(kResamplerBytes);
    soxr_io_spec_t format = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    format.flags |= SOXR_NO_DITHER;  // Silence stays silence, and the same input gives the same file.
    stream_.reset(soxr_create(sourceRate, destinationRate, 1, nullptr, &format, nullptr, nullptr));
    return stream_ != nullptr;
}

bool AcmConverter::Convert(std::span<const int16_t> source) {
    return source.empty() ? stream_ != nullptr : Process(source.data(), source.size());
}

bool AcmConverter::Flush() {
    return Process(nullptr, 0);
}

void AcmConverter::Close() {
    stream_.reset();
}

bool AcmConverter::Process(const int16_t* source, size_t count) {
    if (!stream_)
        return false;
    // The first call takes the whole source; further ones fetch the output that did not fit.
    size_t produced = 0;
    do {
        if (soxr_process(stream_.get(), source, std::exchange(count, 0), nullptr, destination_.data(),
                         destination_.size(), &produced))
            return false;
        sink_({destination_.data(), produced});
    } while (produced == destination_.size());
    return true;
}

}  // namespace zelmo
