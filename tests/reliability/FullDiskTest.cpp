#include <sched.h>
#include <sys/mount.h>

#include "tests/reliability/LiveCalls.h"

namespace zelmo::test {
namespace {

/// A disk of a few pages, which only this thread and those that it starts afterwards can see.
class SmallDisk : public TemporaryFolder {
public:
    static constexpr size_t kPageSize = 4096;
    static constexpr size_t kPages = 64;

    SmallDisk() {
        const std::string options = "size=" + std::to_string(kPages * kPageSize);
        if (unshare(CLONE_NEWNS) != 0 || mount("tmpfs", Path().c_str(), "tmpfs", 0, options.c_str()) != 0)
            throw std::runtime_error("cannot mount a small disk");
    }
    ~SmallDisk() { umount2(Path().c_str(), MNT_DETACH); }

    void FillAllBut(size_t pages) const { WriteFile(*this / "filler", Bytes((kPages - pages) * kPageSize)); }
    void MakeRoom() const { std::filesystem::remove(*this / "filler"); }
};

class FullDisk : public LiveCalls {
protected:
    /// Records the first caller.
    ComPtr<ILocalMediaTerm> Record() {
        auto recorder = MakeRecorder(host, path);
        Connect(Calls().front()->Share().echo, recorder);
        return recorder;
    }

    [[nodiscard]] bool TalkUntil(const std::function<bool()>& condition) {
        bool isHeard = true;
        return WaitUntil([&] { return !(isHeard = AllHearEcho()) || condition(); }) && isHeard;
    }

    bool HasWarned() { return host.log->Count("cannot write to file '" + path + "'. last Win32 error = 112") == 1; }

    const SmallDisk disk;
    const std::string path = disk / "call.wav";
};

TEST_F(FullDisk, CutsTheRecordingShortAndLeavesItValid) {
    disk.FillAllBut(1);
    auto recorder = Record();
    ASSERT_TRUE(TalkUntil([&] { return HasWarned(); }));
    for (int round = 0; round < 5; ++round)
        ASSERT_TRUE(AllHearEcho());
    Finish(recorder);

    EXPECT_EQ(ReadRecording(host, path).size(), SmallDisk::kPageSize - 44);
    EXPECT_TRUE(HasWarned());
    EXPECT_THAT(host.log->Errors(), testing::IsEmpty());
}

TEST_F(FullDisk, ARecordingWithoutRoomForItsHeaderBeginsOnceThereIsRoom) {
    disk.FillAllBut(0);
    auto recorder = Record();
    ASSERT_TRUE(TalkUntil([&] { return HasWarned(); }));
    EXPECT_EQ(host.log->Count("unknown exception in RecorderQueueTask::Execute_Open"), 1);

    disk.MakeRoom();
    ASSERT_TRUE(TalkUntil([&] { return std::filesystem::file_size(path) > 1000; }));
    Finish(recorder);
    EXPECT_GT(ReadRecording(host, path).size(), 900);
}

}  // namespace
}  // namespace zelmo::test
