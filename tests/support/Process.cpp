#include "tests/support/Process.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gmock/gmock.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "tests/support/Wait.h"

namespace zelmo::test {

Process::Process(const std::vector<std::string>& command, const std::string& folder) {
    std::vector<char*> arguments;
    arguments.reserve(command.size() + 1);
    for (const std::string& word : command)
        arguments.push_back(const_cast<char*>(word.c_str()));
    arguments.push_back(nullptr);
    const std::string outputPath = outputFolder_ / "output";

    id_ = fork();
    if (id_ < 0)
        throw std::runtime_error("cannot start " + command.front());
    if (id_ == 0) {
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        dup2(open(outputPath.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600), STDOUT_FILENO);
        dup2(STDOUT_FILENO, STDERR_FILENO);
        if (folder.empty() || chdir(folder.c_str()) == 0)
            execvp(arguments.front(), arguments.data());
        _exit(127);
    }
}

Process::~Process() {
    Signal(SIGKILL);
    if (!exitCode_)
        waitpid(id_, nullptr, 0);
}

bool Process::IsRunning() {
    int status = 0;
    if (!exitCode_ && waitpid(id_, &status, WNOHANG) == id_)
        exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return !exitCode_;
}

int Process::Wait(std::chrono::milliseconds limit) {
    return WaitUntil([&] { return !IsRunning(); }, limit) ? *exitCode_ : -1;
}

void Process::Signal(int number) {
    if (IsRunning())
        kill(id_, number);
}

std::string Process::Output() const {
    return ReadTextFile(outputFolder_ / "output");
}

std::string RunCommand(const std::vector<std::string>& command) {
    Process process(command);
    if (const int code = process.Wait(); code != 0)
        throw std::runtime_error(command.front() + " ended with " + std::to_string(code) + ":\n" + process.Output());
    return process.Output();
}

namespace {

constexpr char kRerunVariable[] = "ZELMO_RERUN_SEARCH_PATH";

}  // namespace

void RerunWithSearchPath(const std::string& folder) {
    const testing::TestInfo& test = *testing::UnitTest::GetInstance()->current_test_info();
    const char* searchPath = std::getenv("LD_LIBRARY_PATH");
    Process rerun({"env", "LD_LIBRARY_PATH=" + folder + (searchPath ? std::string(":") + searchPath : ""),
                   std::string(kRerunVariable) + "=" + folder, std::filesystem::read_symlink("/proc/self/exe"),
                   std::string("--gtest_filter=") + test.test_suite_name() + "." + test.name()});
    EXPECT_EQ(rerun.Wait(), 0) << rerun.Output();
    // A filter that matched nothing would pass too.
    EXPECT_THAT(rerun.Output(), testing::HasSubstr("[  PASSED  ] 1 test."));
}

std::optional<std::string> SearchPathOfRerun() {
    const char* folder = std::getenv(kRerunVariable);
    return folder ? std::optional<std::string>(folder) : std::nullopt;
}

size_t DescriptorCount() {
    return std::ranges::distance(std::filesystem::directory_iterator("/proc/self/fd"));
}

size_t ThreadCount() {
    return std::ranges::distance(std::filesystem::directory_iterator("/proc/self/task"));
}

double CpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](timeval time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

size_t ResidentBytes() {
    size_t pages = 0;
    std::ifstream("/proc/self/statm") >> pages >> pages;
    return pages * getpagesize();
}

bool WaitUntilUdpPortIsOpen(const char* address, int port) {
    char entry[sizeof ": 0100007F:13C4 "];
    std::snprintf(entry, sizeof entry, ": %08X:%04X ", inet_addr(address), static_cast<uint16_t>(port));
    return WaitUntil([&] { return ReadTextFile("/proc/net/udp").find(entry) != std::string::npos; });
}

bool GatewayHasReadAllPackets() {
    std::ifstream table("/proc/net/udp");
    for (std::string line; std::getline(table, line);) {
        unsigned address = 0;
        unsigned waitingBytes = 0;
        if (std::sscanf(line.c_str(), "%*d: %x:%*x %*s %*x %*x:%x", &address, &waitingBytes) == 2 && waitingBytes > 0 &&
            (address == INADDR_ANY || address == inet_addr("127.0.0.2")))
            return false;
    }
    return true;
}

}  // namespace zelmo::test
