#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <vector>

struct soxr;

namespace zelmo {

/// Changes the sample rate of one stream of 16-bit mono PCM, on soxr. It serves one thread at a time.
///
/// The filter holds samples back, so a block of input gives anything from no output to several blocks. Once flushed,
/// the output is in step with the input and lasts as long.
class AcmConverter {
public:
    using Sink = std::function<void(std::span<const int16_t>)>;

    /// The sink receives all output, in order.
    explicit AcmConverter(Sink sink);

    /// Begins a stream. False when the rates are not positive, or too far apart to be those of real audio.
    bool Open(int sourceRate, int destinationRate);
    /// False when not open, or when the resampler fails.
    bool Convert(std::span<const int16_t> source);
    /// Ends the stream and delivers the samples held back. False as for Convert.
    bool Flush();
    void Close();

private:
    /// A null source marks the end of the stream.
    bool Process(const int16_t* source, size_t count);

    Sink sink_;
    std::unique_ptr<soxr, void (*)(soxr*)> stream_;
    std::vector<int16_t> destination_;
};

}  // namespace zelmo
