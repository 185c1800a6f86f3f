#include <filesystem>
#include <future>

#include "converter/files/mp3/MP3Files.h"
#include "converter/files/mp3/MpegHeader.h"
#include "interfaces/AudioConvertor.h"
#include "platform/Library.h"
#include "platform/Thread.h"
#include "tests/converter/Fixture.h"
#include "tests/support/Process.h"

namespace zelmo::test {
namespace {

using Options = std::vector<std::string>;

constexpr char kLibraryFolder[] = ZELMO_LIBRARY_DIR "/";
constexpr char kSecondInstance[] = "cannot create second instance of MP3Decoder";

class Mp3 : public ConversionTest {
protected:
    /// Speech, with a tone beside it when there are two channels, as ffmpeg encodes it into mp3Path_.
    Bytes Encode(double seconds, int sampleRate, int channels, const Options& options) {
        const Pcm speech = SpeechLasting(seconds, sampleRate);
        const Pcm tone = Tone(700, speech.size(), 3000, sampleRate);
        Pcm interleaved;
        for (size_t i = 0; i < speech.size() * channels; ++i)
            interleaved.push_back((i % channels == 0 ? speech : tone)[i / channels]);
        WriteFile(folder_ / "source", ToBytes(interleaved));
        Options command{"ffmpeg",
                        "-nostdin",
                        "-y",
                        "-f",
                        "s16le",
                        "-ar",
                        std::to_string(sampleRate),
                        "-ac",
                        std::to_string(channels),
                        "-i",
                        folder_ / "source"};
        command.insert(command.end(), options.begin(), options.end());
        command.push_back(mp3Path_);
        RunCommand(command);
        return ReadFile(mp3Path_);
    }

    /// Nothing but frames, of 1152 samples in kFrameBytes.
    Bytes BareFrames(int channels = 1) {
        return Encode(1, 48000, channels, {"-b:a", "128k", "-write_xing", "0", "-id3v2_version", "0"});
    }

    static constexpr size_t kFrameBytes = 384;
    static constexpr size_t kFrameSamples = 1152;
    std::string mp3Path_ = folder_ / "encoded.mp3";
};

struct Stream {
    const char* name;
    int sampleRate;
    int channels;
    Options options;
};

void PrintTo(const Stream& stream, std::ostream* out) {
    *out << stream.name;
}

class Mp3Streams : public Mp3, public testing::WithParamInterface<Stream> {};

const Stream kStreams[]{
    {"StereoConstant", 44100, 2, {"-b:a", "128k"}},
    {"StereoVariableWithTags", 44100, 2, {"-q:a", "4", "-metadata", "title=Sense", "-write_id3v1", "1"}},
    {"MonoVariable", 32000, 1, {"-q:a", "7"}},
    {"Mpeg2Stereo", 22050, 2, {"-b:a", "64k"}},
    {"Mpeg25WithShortFrames", 8000, 1, {"-b:a", "8k"}},
    {"Layer2", 48000, 2, {"-f", "mp2", "-b:a", "192k"}},
};

INSTANTIATE_TEST_SUITE_P(Each, Mp3Streams, testing::ValuesIn(kStreams), testing::PrintToStringParamName());

TEST_P(Mp3Streams, DecodeAsInFfmpeg) {
    const auto& [name, sampleRate, channels, options] = GetParam();
    const Bytes mp3 = Encode(3, sampleRate, channels, options);
    RunCommand({"ffmpeg", "-nostdin", "-i", mp3Path_, "-ac", "1", "-f", "s16le", folder_ / "theirs"});
    const Pcm theirs = ToPcm(ReadFile(folder_ / "theirs"));

    const Pcm ours = Decode(From::File, "SONG.MP3", mp3);
    EXPECT_EQ(ReadFile(outPath_), Wav(PcmFormat(sampleRate), ToBytes(ours)));
    // ffmpeg drops the encoder's delay, and the frame of an Info tag.
    const size_t lag = BestLag(PcmView(theirs).first(sampleRate / 2), ours, 2 * kFrameSamples);
    EXPECT_GT(SignalToNoise(theirs, ours, lag), 60);
    EXPECT_GE(ours.size(), lag + theirs.size());

    // An image ends up to 155 bytes early, which is two of the shortest frames here.
    const Pcm fromMemory = Decode(From::Memory, "song.mp3", mp3);
    ASSERT_THAT(ours.size() - fromMemory.size(), testing::Le(kFrameSamples));
    EXPECT_EQ(fromMemory, Pcm(ours.begin(), ours.begin() + fromMemory.size()));
}

TEST_F(Mp3, TheSearchPassesOverJunkAndTagFrames) {
    const Bytes frames = BareFrames();
    const Pcm expected = Decode(From::File, "in.mp3", frames);
    ASSERT_EQ(expected.size(), frames.size() / kFrameBytes * kFrameSamples);

    Bytes xingFrame = Bytes(frames.begin(), frames.begin() + 4) + Bytes(17) + Text("Xing") + Bytes{0, 0, 0, 3};
    xingFrame.resize(kFrameBytes);
    const Bytes fourFrames(frames.begin(), frames.begin() + 4 * kFrameBytes);
    for (const From from : {From::File, From::Memory}) {
        for (const Bytes& before : {xingFrame, fourFrames + Bytes(1), Text("ID3") + RandomBytes(200'000, 3)})
            EXPECT_EQ(Decode(from, "in.mp3", before + frames), expected);
        for (const Bytes& unusable : {Bytes{}, fourFrames, RandomBytes(5000, 4), Bytes(5000, 0xFF)})
            EXPECT_EQ(Convert(from, "in.mp3", unusable), "cannot read/decode MP3 file");
        EXPECT_THAT(Convert(from, "in.wav", frames), testing::StartsWith("no decoder found"));
    }
}

TEST_F(Mp3, ACutOffFrameOrAShortTrailerEndsTheStreamQuietly) {
    const Bytes frames = BareFrames();
    const Pcm expected = Decode(From::File, "in.mp3", frames);
    for (const From from : {From::File, From::Memory}) {
        for (const size_t kept : {1, 2, 3, 4, 155, 156, 383})
            EXPECT_EQ(Decode(from, "in.mp3", frames + std::span(frames).first(kept)), expected) << kept;
        EXPECT_EQ(Decode(from, "in.mp3", frames + Bytes(255)), expected);
    }
}

TEST_F(Mp3, ABrokenStreamIsAnErrorAndLeavesWhatCameBefore) {
    const Bytes frames = BareFrames();
    const std::string position = std::to_string(frames.size());
    const std::pair<Bytes, std::string> cases[]{
        {Bytes(256), "error in MP3 file: invalid syncword at position " + position},
        {BareFrames(2), "error in MP3 file: invalid frame output size at position " + position},
        {Bytes(200, 0xFF), "cannot decode MP3 file: GetDecodeInfo() failed"}};
    const Pcm before = Decode(From::File, "in.mp3", frames);
    for (const From from : {From::File, From::Memory}) {
        for (const auto& [after, message] : cases) {
            EXPECT_EQ(Convert(from, "in.mp3", frames + after), message);
            EXPECT_EQ(ReadFile(outPath_), Wav(PcmFormat(48000), ToBytes(before)));
        }
    }
}

TEST_F(Mp3, DamageInsideFramesCostsOnlyThoseFrames) {
    const Bytes frames = BareFrames();
    const Pcm expected = Decode(From::File, "in.mp3", frames);
    for (unsigned seed = 0; seed < 50; ++seed) {
        Bytes damaged = frames;
        const Bytes noise = seed == 0 ? Bytes(100, 0xFF) : RandomBytes(seed * 7, seed);
        std::ranges::copy(noise, &damaged[10 * kFrameBytes + kMpegHeaderBytes]);
        const Pcm decoded = Decode(From::Memory, "in.mp3", damaged);
        ASSERT_EQ(decoded.size(), expected.size());
        EXPECT_GT(SignalToNoise(PcmView(expected).subspan(16 * kFrameSamples), decoded, 16 * kFrameSamples), 60)
            << seed;
    }
}

TEST_F(Mp3, OneReaderIsOpenAtATimeAndStaysOnItsThread) {
    const Bytes frames = BareFrames();
    MP3FileDecoder fileReader(kLibraryFolder);
    MP3FileMemoryDecoder memoryReader(kLibraryFolder);
    FrameInfo io{};
    Pcm block(kFrameSamples);
    int count = 0;
    const auto openImage = [&] { memoryReader.Open("a.mp3", frames.data(), frames.size(), io); };
    const auto read = [&] { fileReader.Read(block.data(), &count); };

    EXPECT_FALSE(fileReader.Open("missing.wav", io));
    EXPECT_EQ(ErrorOf([&] { fileReader.Open("missing.mp3", io); }),
              "cannot open file 'missing.mp3' to decode MP3 file");
    EXPECT_EQ(ErrorOf(read), "MP3 decoder is disposed");
    ASSERT_TRUE(fileReader.Open(mp3Path_, io));
    EXPECT_EQ(io, (FrameInfo{kFrameSamples, 48000}));
    EXPECT_EQ(ErrorOf(openImage), kSecondInstance);
    EXPECT_EQ(ErrorOf(openImage), kSecondInstance) << "a refusal must not free the claim";
    EXPECT_THAT(std::async(std::launch::async, [&] { return ErrorOf(read); }).get(),
                testing::MatchesRegex("invalid thread #[0-9]+ operated MP3Decoder \\(creator thread = #" +
                                      std::to_string(platform::CurrentThreadId()) + "\\)"));
    fileReader.Close();

    EXPECT_EQ(ErrorOf(openImage), "");
    EXPECT_EQ(ErrorOf(openImage), "MP3 decoder is already created");
    memoryReader.Close();
    EXPECT_EQ(ErrorOf([&] { memoryReader.Close(); }), "MP3 decoder is already disposed");
}

TEST_F(Mp3, AMissingOrWrongLibraryIsAnErrorUntilTheRightOneIsThere) {
    BareFrames();
    const auto openWith = [&](const std::string& library) {
        const TemporaryFolder moduleFolder;
        std::filesystem::create_symlink(kLibraryFolder + library, moduleFolder / "mp3dec.dll");
        FrameInfo io{};
        return ErrorOf([&] { MP3FileDecoder(moduleFolder / "").Open(mp3Path_, io); });
    };
    EXPECT_EQ(openWith("missing"), "cannot load library \"mp3dec.dll\"");
    EXPECT_EQ(openWith("libZelmo.AudioConvertor.so"), "invalid library \"mp3dec.dll\"\r\nGetProcAddress() failed");
    EXPECT_EQ(openWith("mp3dec.dll"), "");

    // A relative folder is not taken from the working folder, even where that holds the right library.
    const TemporaryFolder workingFolder;
    std::filesystem::create_directory(workingFolder / "lib");
    std::filesystem::create_symlink(kLibraryFolder + std::string("mp3dec.dll"), workingFolder / "lib/mp3dec.dll");
    const auto previousFolder = std::filesystem::current_path();
    std::filesystem::current_path(workingFolder.Path());
    FrameInfo io{};
    EXPECT_EQ(ErrorOf([&] { MP3FileDecoder("lib/").Open(mp3Path_, io); }), "cannot load library \"mp3dec.dll\"");
    std::filesystem::current_path(previousFolder);
}

TEST_F(Mp3, TheLibraryComesFromTheConvertersFolderAndFromNowhereElse) {
    const auto decoys = SearchPathOfRerun();
    if (!decoys) {
        // A library of that name without its functions, which the search would find first.
        const TemporaryFolder decoyFolder;
        std::filesystem::copy(kLibraryFolder + std::string("Lyrec.DLL"), decoyFolder / "mp3dec.dll");
        RerunWithSearchPath(decoyFolder.Path());
        return;
    }
    const TemporaryFolder folder;
    std::filesystem::copy(kLibraryFolder + std::string("libZelmo.AudioConvertor.so"), folder.Path());
    const auto converter = platform::Library::Load(folder / "libZelmo.AudioConvertor.so");
    decltype(&ConvertAudioFileFromMemory) convert = nullptr;
    ASSERT_TRUE(converter.Find("ConvertAudioFileFromMemory", convert));
    const Bytes image = BareFrames();
    const auto convertImage = [&] {
        return Outcome([&](auto onError) {
            return convert("a.mp3", image.data(), image.size(), outPath_.c_str(), WavTag::ALaw, onError);
        });
    };
    EXPECT_EQ(convertImage(), "cannot load library \"mp3dec.dll\"");
    std::filesystem::copy(kLibraryFolder + std::string("mp3dec.dll"), folder.Path());
    EXPECT_EQ(convertImage(), "");
}

TEST_F(Mp3, ConversionsThatRaceEitherSucceedOrAreRefused) {
    EXPECT_EQ(Convert(From::File, "in.mp3", BareFrames(), WavTag::ALaw), "");
    const Bytes expected = ReadFile(outPath_);
    const auto convertOften = [&](const std::string& out) {
        for (int round = 0; round < 10; ++round) {
            const std::string outcome = Outcome([&](auto onError) {
                return ConvertAudioFile2(mp3Path_.c_str(), out.c_str(), WavTag::ALaw, 0, onError);
            });
            EXPECT_TRUE(outcome.empty() ? ReadFile(out) == expected : outcome == kSecondInstance) << outcome;
        }
    };
    const std::array racers{std::async(std::launch::async, convertOften, folder_ / "a"),
                            std::async(std::launch::async, convertOften, folder_ / "b"),
                            std::async(std::launch::async, convertOften, folder_ / "c")};
}

}  // namespace
}  // namespace zelmo::test
