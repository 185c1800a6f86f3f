#include <gmock/gmock.h>

#include "tests/support/Baresip.h"
#include "tests/support/Wait.h"

namespace zelmo::test {
namespace {

using testing::ContainsRegex;
using testing::HasSubstr;
using testing::Not;

/// Speech, and not the silence of an idle call.
constexpr double kAudibleDb = -40;

class Demo : public testing::Test {
protected:
    Pcm Finish(Process& demo) {
        EXPECT_EQ(demo.Wait(), 0) << demo.Output();
        EXPECT_THAT(demo.Output(), ContainsRegex("connected.*sending the digit 5.*ended.*The recording is " + path));
        EXPECT_THAT(demo.Output(), Not(HasSubstr("gateway: ")));
        return ReadAudioFile(path);
    }

    const TemporaryFolder folder;
    const std::string path = folder / "demo.wav";
};

TEST_F(Demo, CallsItselfAndRecordsItsPrompt) {
    Process demo({ZELMO_DEMO, path});
    EXPECT_GT(LevelDb(Finish(demo)), kAudibleDb);
    EXPECT_THAT(demo.Output(), HasSubstr("received the digit 5"));
}

TEST_F(Demo, AnswersASoftphone) {
    Process demo({ZELMO_DEMO, "--listen", path});
    const std::string uri = "sip:demo@127.0.0.2:5070";
    ASSERT_TRUE(WaitUntil([&] { return demo.Output().find(uri) != std::string::npos; })) << demo.Output();
    Baresip softphone({.says = SpeechLasting(60), .dials = uri});

    EXPECT_GT(ShareHeard(SpeechLasting(5), Finish(demo)), 0.5);
    EXPECT_GT(LevelDb(softphone.StopAndGetWhatItHeard()), kAudibleDb);
    EXPECT_THAT(softphone.Output(), HasSubstr("received event: '5'"));
}

}  // namespace
}  // namespace zelmo::test
