#include <gmock/gmock.h>
#include <sys/stat.h>

#include "platform/File.h"
#include "platform/Network.h"
#include "tests/support/Files.h"
#include "tests/support/Process.h"

namespace zelmo::platform {
namespace {

TEST(File, TakesEitherSeparatorAndReadsNothingButRegularFiles) {
    const test::TemporaryFolder folder;
    const std::string path = folder.Path() + "\\a/b\\c.txt";
    EXPECT_FALSE(File::OpenForReading(path).IsOpen());
    EXPECT_EQ(LastError(), 2U);
    CreateFoldersOf(path);
    EXPECT_EQ(File::OpenForWriting(path).Write("hi", 2), 2U);
    EXPECT_EQ(test::ReadTextFile(folder / "a/b/c.txt"), "hi");

    ASSERT_EQ(mkfifo((folder / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(File::OpenForReading(folder / "pipe").IsOpen());
    EXPECT_FALSE(File::OpenForWriting(folder / "pipe").IsOpen());
    EXPECT_FALSE(File::OpenForReading(folder / "a").IsOpen());
}

TEST(Network, FindsTheInterfaceOfARoute) {
    const auto table = GetIpAddrTable();
    ASSERT_TRUE(table);
    ASSERT_EQ(table->size(), 2U);
    EXPECT_EQ(table->back().address, "127.0.0.2");
    EXPECT_EQ(GetBestInterface("127.0.0.9"), table->back().interfaceIndex);
    EXPECT_EQ(GetBestInterface("sip.example"), kNoInterface);
    EXPECT_EQ(GetBestInterface("192.0.2.1"), std::nullopt);
}

// The sanitizers own the heap and put handlers of their own in front.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(FaultGuard, HandsTheHostsOwnFaultOnWithoutAllocatingEvenInsideTheAllocator) {
    test::Process host({FAULT_INSIDE_MALLOC, ZELMO_LIBRARY_DIR "/libZelmo.SIP.unmanaged.so"});
    // Far beyond what the host needs; where the handler waits for the allocator, the host never ends.
    EXPECT_EQ(host.Wait(std::chrono::seconds(30)), 42) << host.Output();
    EXPECT_EQ(host.Output(), "the host's handler has the fault\n");
}
#endif

}  // namespace
}  // namespace zelmo::platform
