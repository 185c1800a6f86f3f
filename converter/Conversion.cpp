#include "converter/Conversion.h"

#include <algorithm>
#include <span>
#include <vector>

#include "common/Format.h"
#include "common/PointerList.h"
#include "converter/AcmConverter.h"
#include "converter/files/FramedFiles.h"
#include "converter/files/G711Files.h"
#include "converter/files/PcmFiles.h"
#include "converter/files/mp3/MP3Files.h"
#include "platform/Library.h"

namespace zelmo {
namespace {

constexpr int kKeepSampleRate = 0;

/// Cuts samples, however they arrive, into the blocks that a writer takes.
class BlockWriter {
public:
    BlockWriter(AudioFileEncoder& writer, int blockSamples) : writer_(writer), block_(blockSamples) {}

    void Write(std::span<const int16_t> samples) {
        while (!samples.empty()) {
            const size_t count = std::min(samples.size(), block_.size() - fill_);
            std::copy_n(samples.begin(), count, &block_[fill_]);
            samples = samples.subspan(count);
            fill_ = (fill_ + count) % block_.size();
            if (fill_ == 0)
                writer_.Write(block_.data());
        }
    }

    /// Fills the last block up with silence.
    void Finish() {
        if (fill_ != 0)
            Write(std::vector<int16_t>(block_.size() - fill_));
    }

private:
    AudioFileEncoder& writer_;
    std::vector<int16_t> block_;
    size_t fill_ = 0;
};

template <class Base, class... Members>
OwningPointerList<Base> ListOf(std::unique_ptr<Members>... members) {
    OwningPointerList<Base> list;
    (list.Add(std::move(members)), ...);
    return list;
}

OwningPointerList<AudioFileEncoder> Writers() {
    return ListOf<AudioFileEncoder>(std::make_unique<WavPCMFileEncoder>(), std::make_unique<G711AFileEncoder>(),
                                    std::make_unique<G711UFileEncoder>(), std::make_unique<G723FileEncoder>(),
                                    std::make_unique<G729FileEncoder>());
}

OwningPointerList<AudioFileDecoder> FileReaders() {
    return ListOf<AudioFileDecoder>(std::make_unique<WavPCMFileDecoder>(),
                                    std::make_unique<MP3FileDecoder>(platform::ModuleFolder()),
                                    std::make_unique<G711AFileDecoder>(), std::make_unique<G711UFileDecoder>(),
                                    std::make_unique<G723FileDecoder>(), std::make_unique<G729FileDecoder>());
}

OwningPointerList<AudioFileMemoryDecoder> MemoryReaders() {
    return ListOf<AudioFileMemoryDecoder>(
        std::make_unique<WavPCMFileMemoryDecoder>(), std::make_unique<MP3FileMemoryDecoder>(platform::ModuleFolder()),
        std::make_unique<G711AFileMemoryDecoder>(), std::make_unique<G711UFileMemoryDecoder>());
}

AudioFileEncoder& ChooseWriter(const OwningPointerList<AudioFileEncoder>& writers, int formatTag) {
    for (const auto& writer : writers) {
        if (writer->SupportsFormatTag(formatTag))
            return *writer;
    }
    Throw(FormatString("no encoder found for format tag %i", formatTag));
}

/// The first that opens the input. An image follows its name as data and size.
template <class Reader, class... Image>
Reader& ChooseReader(const OwningPointerList<Reader>& readers, FrameInfo& io, const std::string& name, Image... image) {
    for (const auto& reader : readers) {
        if (!reader->Open(name, image..., io))
            continue;
        if (io.sampleRate <= 0)
            Throw(FormatString("invalid sample rate %u in file '%s'", io.sampleRate, name));
        return *reader;
    }
    Throw(FormatString("no decoder found for file '%s'", name));
}

template <class Reader>
void ReadAll(Reader& reader, int blockSamples, FunctionRef<void(std::span<const int16_t>)> consume) {
    std::vector<int16_t> block(blockSamples);
    for (int count = 0; reader.Read(block.data(), &count), count != 0;)
        consume(std::span(block).first(count));
}

template <class Reader>
void Resample(Reader& reader, FrameInfo io, int outRate, BlockWriter& output) {
    const auto check = [&](bool succeeded) {
        if (!succeeded)
            Throw(FormatString("cannot resample from %i Hz to %i Hz", io.sampleRate, outRate));
    };
    AcmConverter resampler([&](std::span<const int16_t> samples) { output.Write(samples); });
    check(resampler.Open(io.sampleRate, outRate));
    ReadAll(reader, io.frameSamples, [&](std::span<const int16_t> samples) { check(resampler.Convert(samples)); });
    check(resampler.Flush());
}

template <class Reader>
void Transcode(Reader& reader, FrameInfo io, AudioFileEncoder& writer, const std::string& outPath, int sampleRate) {
    FrameInfo encIo{io.frameSamples, sampleRate == kKeepSampleRate ? io.sampleRate : sampleRate};
    writer.Create(outPath, encIo);
    BlockWriter output(writer, encIo.frameSamples);
    if (io.sampleRate == encIo.sampleRate)
        ReadAll(reader, io.frameSamples, [&](std::span<const int16_t> samples) { output.Write(samples); });
    else
        Resample(reader, io, encIo.sampleRate, output);
    output.Finish();
    writer.Close();
    reader.Close();
}

}  // namespace

void ConvertFile(const std::string& inPath, const std::string& outPath, int formatTag, int sampleRate) {
    const auto readers = FileReaders();
    const auto writers = Writers();
    AudioFileEncoder& writer = ChooseWriter(writers, formatTag);
    FrameInfo io{writer.GetFrameSize(), 0};
    AudioFileDecoder& reader = ChooseReader(readers, io, inPath);
    if (platform::IsSameFile(inPath, outPath))
        Throw(FormatString("output file '%s' is the input file", outPath));
    Transcode(reader, io, writer, outPath, sampleRate);
}

void ConvertImage(const std::string& fileName, const void* data, unsigned size, const std::string& outPath,
                  int formatTag) {
    const auto readers = MemoryReaders();
    const auto writers = Writers();
    AudioFileEncoder& writer = ChooseWriter(writers, formatTag);
    FrameInfo io{writer.GetFrameSize(), 0};
    AudioFileMemoryDecoder& reader = ChooseReader(readers, io, fileName, data, size);
    Transcode(reader, io, writer, outPath, kKeepSampleRate);
}

}  // namespace zelmo
