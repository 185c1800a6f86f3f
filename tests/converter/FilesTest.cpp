// The readers and writers by themselves: their states, their texts, and what they make of stored data.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>

#include "converter/files/FramedFiles.h"
#include "converter/files/G711Files.h"
#include "converter/files/PcmFiles.h"
#include "tests/converter/Fixture.h"

namespace zelmo::test {
namespace {

template <class Base, class Concrete>
std::unique_ptr<Base> Make() {
    return std::make_unique<Concrete>();
}

struct Format {
    std::string name;
    std::string fileName;
    std::string readFailed;
    WavFormat header;
    FrameInfo blocks;
    std::unique_ptr<AudioFileEncoder> (*writer)();
    std::unique_ptr<AudioFileDecoder> (*reader)();
};

void PrintTo(const Format& format, std::ostream* out) {
    *out << format.name;
}

const FrameInfo kProposal{100, 11025};
const Format kFormats[]{{"wav pcm", "pcm wav", "cannot read pcm wave data from file", PcmFormat(11025), kProposal,
                         Make<AudioFileEncoder, WavPCMFileEncoder>, Make<AudioFileDecoder, WavPCMFileDecoder>},
                        {"G711A",
                         "G711A",
                         "cannot read G711A wave data from file",
                         {6, 1, 8000, 8000, 1, 8},
                         {100, 8000},
                         Make<AudioFileEncoder, G711AFileEncoder>,
                         Make<AudioFileDecoder, G711AFileDecoder>},
                        {"G711U",
                         "G711U",
                         "cannot read G711U wave data from file",
                         {7, 1, 8000, 8000, 1, 8},
                         {100, 8000},
                         Make<AudioFileEncoder, G711UFileEncoder>,
                         Make<AudioFileDecoder, G711UFileDecoder>},
                        {"G723",
                         "G723",
                         "cannot read G723.1 frame from file",
                         kG723Format,
                         {240, 8000},
                         Make<AudioFileEncoder, G723FileEncoder>,
                         Make<AudioFileDecoder, G723FileDecoder>},
                        {"G729",
                         "G729",
                         "cannot read G729 frame from file",
                         kG729Format,
                         {80, 8000},
                         Make<AudioFileEncoder, G729FileEncoder>,
                         Make<AudioFileDecoder, G729FileDecoder>}};

/// Swaps the descriptor on which this process has the file open for one that cannot be read.
void BreakReading(const std::string& path) {
    const int writeOnly = open("/dev/null", O_WRONLY);
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        if (platform::IsSameFile(entry.path(), path))
            dup2(writeOnly, std::stoi(entry.path().filename()));
    }
    close(writeOnly);
}

class Files : public testing::TestWithParam<Format> {
protected:
    const Format& format_ = GetParam();
    TemporaryFolder folder_;
    std::string path_ = folder_ / "file.wav";
    std::string unreachable_ = folder_ / "missing/100%s.wav";
    FrameInfo io_ = kProposal;
    Pcm block_ = Tone(440, 240);
    int count_ = 0;
};

INSTANTIATE_TEST_SUITE_P(Each, Files, testing::ValuesIn(kFormats),
                         [](const auto& each) { return std::to_string(each.param.header.formatTag); });

TEST_P(Files, AWriterIsClosedOrOpenAndCompletesItsFileWhenDestroyed) {
    auto writer = format_.writer();
    EXPECT_EQ(ErrorOf([&] { writer->Create(unreachable_, io_); }),
              "cannot open file '" + unreachable_ + "' to write " + format_.fileName + " file");
    EXPECT_EQ(ErrorOf([&] { writer->Write(block_.data()); }), format_.name + " encoder is disposed");
    writer->Create(path_, io_);
    EXPECT_EQ(io_, format_.blocks);
    EXPECT_EQ(ErrorOf([&] { writer->Create(path_, io_); }), format_.name + " encoder is already created");
    writer->Write(block_.data());
    writer->Close();
    EXPECT_EQ(ErrorOf([&] { writer->Close(); }), format_.name + " encoder is already disposed");
    const Bytes closed = ReadFile(path_);
    ASSERT_GT(closed.size(), kWavHeaderBytes);
    EXPECT_EQ(closed, Wav(format_.header, std::span(closed).subspan(kWavHeaderBytes)));

    WriteFile(path_, Bytes(5000, 1));
    writer->Create(path_, io_);
    writer->Write(block_.data());
    writer.reset();
    EXPECT_EQ(ReadFile(path_), closed);
}

TEST_P(Files, AReaderIsClosedOrOpenAndTakesItsOwnFormatOnly) {
    const auto reader = format_.reader();
    EXPECT_EQ(ErrorOf([&] { reader->Open(unreachable_, io_); }),
              "cannot open file '" + unreachable_ + "' to decode " + format_.fileName + " file");
    for (const Format& other : kFormats) {
        WriteFile(path_, Wav(other.header, Bytes(240)));
        EXPECT_TRUE(other.name == format_.name || !reader->Open(path_, io_)) << other.name;
    }
    EXPECT_EQ(io_, kProposal);
    EXPECT_EQ(ErrorOf([&] { reader->Read(block_.data(), &count_); }), format_.name + " decoder is disposed");

    WriteFile(path_, Wav(format_.header, Bytes(240)));
    ASSERT_TRUE(reader->Open(path_, io_));
    EXPECT_EQ(io_, format_.blocks);
    EXPECT_EQ(ErrorOf([&] { reader->Open(path_, io_); }), format_.name + " decoder is already created");
    reader->Read(block_.data(), &count_);
    EXPECT_EQ(count_, io_.frameSamples);
    reader->Close();
    EXPECT_EQ(ErrorOf([&] { reader->Close(); }), format_.name + " decoder is already disposed");
}

TEST_P(Files, AFailedReadIsAnError) {
    WriteFile(path_, Wav(format_.header, Bytes(240)));
    const auto reader = format_.reader();
    ASSERT_TRUE(reader->Open(path_, io_));
    BreakReading(path_);
    EXPECT_EQ(ErrorOf([&] { reader->Read(block_.data(), &count_); }), format_.readFailed);
}

template <class Reader>
void CheckMemoryReader(const WavFormat& format, const std::string& disposed) {
    Reader reader;
    Pcm block(100);
    int count = 0;
    FrameInfo io = kProposal;
    const Bytes image = Wav(format, Bytes(60 * format.blockAlign));
    reader.Close();
    EXPECT_EQ(ErrorOf([&] { reader.Read(block.data(), &count); }), disposed);
    ASSERT_TRUE(reader.Open("a", image.data(), image.size(), io));
    reader.Close();
    EXPECT_EQ(ErrorOf([&] { reader.Open("a", image.data(), image.size(), io); }), "decoder is already created");
    reader.Read(block.data(), &count);
    EXPECT_EQ(count, 60);
}

TEST(MemoryReaders, OpenOnceAndHaveNothingToClose) {
    CheckMemoryReader<WavPCMFileMemoryDecoder>(PcmFormat(8000), "wav pcm decoder is disposed");
    CheckMemoryReader<G711AFileMemoryDecoder>(kALawFormat, "decoder is disposed");
    CheckMemoryReader<G711UFileMemoryDecoder>(kMuLawFormat, "decoder is disposed");
}

}  // namespace
}  // namespace zelmo::test
