#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>

#include "interfaces/AudioConvertor.h"
#include "tests/converter/Fixture.h"

namespace zelmo::test {
namespace {

class BadInput : public ConversionTest {
protected:
    BadInput() { WriteFile(inPath_, good_); }

    static std::string ConvertPaths(const char* in, const char* out, int formatTag = WavTag::ALaw) {
        return Outcome([&](auto onError) { return ConvertAudioFile2(in, out, formatTag, 0, onError); });
    }

    Bytes good_ = Wav(PcmFormat(16000), ToBytes(Tone(440, 4000)));
    std::string inPath_ = folder_ / "good.wav";
};

TEST_F(BadInput, NullArgumentsAreNamed) {
    const auto convertImage = [](const char* name, const void* data, const char* out) {
        return Outcome([&](auto onError) { return ConvertAudioFileFromMemory(name, data, 4, out, 1, onError); });
    };
    const char* out = outPath_.c_str();
    EXPECT_EQ(ConvertPaths(nullptr, out), "arguement 'inPath' cannot be NULL in ConvertAudioFile2");
    EXPECT_EQ(ConvertPaths(inPath_.c_str(), nullptr), "arguement 'outPath' cannot be NULL in ConvertAudioFile2");
    EXPECT_THAT(convertImage(nullptr, "data", out), testing::HasSubstr("'fileName' cannot be NULL"));
    EXPECT_THAT(convertImage("a.raw", nullptr, out), testing::HasSubstr("'data' cannot be NULL"));
    EXPECT_THAT(convertImage("a.raw", "data", nullptr), testing::HasSubstr("'outPath' cannot be NULL"));
}

TEST_F(BadInput, TheCallbackMayBeMissingOrThrow) {
    EXPECT_EQ(ConvertAudioFile2("", "", 2, 0, nullptr), -1);
    EXPECT_EQ(ConvertAudioFile2("", "", 2, 0, [](const char*) { throw std::runtime_error("ignored"); }), -1);
}

TEST_F(BadInput, WhatCannotBeReadIsRefusedBeforeAnythingIsWritten) {
    EXPECT_EQ(ConvertPaths("missing", outPath_.c_str(), 2), "no encoder found for format tag 2");
    EXPECT_EQ(ConvertPaths("missing", outPath_.c_str(), 65536 + 6), "no encoder found for format tag 65542");
    EXPECT_EQ(ConvertPaths("missing", outPath_.c_str()), "cannot open file 'missing' to decode pcm wav file");

    const std::string name = "'" + folder_ / "in.wav" + "'";
    const auto wav = [](const WavFormat& format) { return Wav(format, Bytes(240)); };
    for (const From from : {From::File, From::Memory}) {
        for (const Bytes& unknown : {Bytes{}, Bytes(good_.begin(), good_.begin() + 40), wav({1, 1, 8000, 0, 0, 24}),
                                     wav({1, 3, 8000, 0, 0, 16}), wav({1, 0, 8000, 0, 0, 16}),
                                     wav({6, 1, 16000, 0, 0, 8}), wav({7, 2, 8000, 0, 0, 8})})
            EXPECT_EQ(Convert(from, "in.wav", unknown), "no decoder found for file " + name);
        EXPECT_EQ(Convert(from, "in.wav", wav(PcmFormat(0))), "invalid sample rate 0 in file " + name);
        EXPECT_EQ(Convert(from, "in.wav", wav(PcmFormat(1U << 31))), "invalid sample rate 2147483648 in file " + name);
    }
    EXPECT_EQ(Convert(From::Memory, "in.wav", wav(kG729Format)), "no decoder found for file " + name);
    EXPECT_FALSE(std::filesystem::exists(outPath_));
}

TEST_F(BadInput, RatesThatTheResamplerCannotServeAreRefused) {
    EXPECT_EQ(Convert(From::File, "in.wav", good_, 1, -8000), "cannot resample from 16000 Hz to -8000 Hz");
    EXPECT_EQ(Convert(From::File, "in.wav", good_, 1, INT32_MAX), "cannot resample from 16000 Hz to 2147483647 Hz");
    EXPECT_EQ(Convert(From::Memory, "in.wav", Wav(PcmFormat(1), good_), 6), "cannot resample from 1 Hz to 8000 Hz");
}

TEST_F(BadInput, TheInputIsNeverOverwritten) {
    std::filesystem::create_symlink(inPath_, folder_ / "symbolic");
    std::filesystem::create_hard_link(inPath_, folder_ / "hard");
    for (const std::string& out : {inPath_, folder_ / "symbolic", folder_ / "hard", folder_.Path() + "\\.\\good.wav"})
        EXPECT_EQ(ConvertPaths(inPath_.c_str(), out.c_str()), "output file '" + out + "' is the input file");
    EXPECT_EQ(ReadFile(inPath_), good_);
}

TEST_F(BadInput, AFullDiskIsAnErrorAndLeavesAValidFile) {
    EXPECT_EQ(ConvertPaths(inPath_.c_str(), "/dev/full"), "cannot write wav header to file");

    constexpr size_t kRoom = 120;
    const Bytes speech = ToBytes(SpeechLasting(5));
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit original{};
    getrlimit(RLIMIT_FSIZE, &original);
    // The PCM is too much to wait for Close; the others fail only then.
    for (const auto& [format, message] : {std::pair{PcmFormat(8000), "cannot write pcm wave data to file"},
                                          {kALawFormat, "cannot write G711A wave data to file"},
                                          {kMuLawFormat, "cannot write G711U wave data to file"},
                                          {kG723Format, "cannot write encoded G723.1 frame to file"},
                                          {kG729Format, "cannot write encoded G729 frame to file"}}) {
        const rlimit full{kWavHeaderBytes + kRoom, original.rlim_max};
        setrlimit(RLIMIT_FSIZE, &full);
        const std::string outcome = Convert(From::Memory, "in.raw", speech, format.formatTag);
        setrlimit(RLIMIT_FSIZE, &original);
        EXPECT_EQ(outcome, message);
        EXPECT_EQ(OutputData().size(), kRoom);
        EXPECT_EQ(ReadFile(outPath_), Wav(format, OutputData()));
    }
}

TEST_F(BadInput, DamagedHeadersNeverCrash) {
    std::minstd_rand random(1);
    const Bytes data = RandomBytes(300, 2);
    for (int round = 0; round < 100; ++round) {
        for (const WavFormat& format : {PcmFormat(44100), kALawFormat, kG723Format, kG729Format}) {
            Bytes file = Wav(format, data);
            file[16 + random() % 28] = random();
            if (round % 4 == 0)
                file.erase(file.begin() + 1 + random() % file.size(), file.end());
            Convert(round % 2 ? From::File : From::Memory, "in.wav", file, WavTag::ALaw);
        }
    }
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)  // They cannot work within a memory limit.

enum Ending { kConverted = 10, kOutOfMemory, kOtherError };

/// Converts in a child process whose address space may grow by that much, and returns its wait status.
int ConvertWithin(size_t spareBytes, const std::string& inPath, const std::string& outPath) {
    const pid_t child = fork();
    if (child == 0) {
        size_t pages = 0;
        std::ifstream("/proc/self/statm") >> pages;
        const rlimit limit{pages * getpagesize() + spareBytes, RLIM_INFINITY};
        setrlimit(RLIMIT_AS, &limit);
        ConvertAudioFile2(inPath.c_str(), outPath.c_str(), WavTag::G729, 0, [](const char* message) {
            _exit(std::string_view(message) == "out of memory" ? kOutOfMemory : kOtherError);
        });
        _exit(kConverted);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
}

TEST_F(BadInput, ExhaustedMemoryIsAnError) {
    int status = 0;
    size_t spareBytes = 0;
    while ((status = ConvertWithin(spareBytes, inPath_, outPath_)) == W_EXITCODE(kOutOfMemory, 0))
        spareBytes += 32 * 1024;
    EXPECT_EQ(status, W_EXITCODE(kConverted, 0)) << "with " << spareBytes << " bytes to spare";
}

#endif

}  // namespace
}  // namespace zelmo::test
