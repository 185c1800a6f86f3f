#pragma once

#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/Files.h"

namespace zelmo::test {

/// Another program, such as an independent peer. It is killed when this object or the test process ends.
class Process {
public:
    /// Starts the command, found through PATH, in the given folder or else the current one.
    explicit Process(const std::vector<std::string>& command, const std::string& folder = {});
    Process(const Process&) = delete;
    ~Process();

    pid_t Id() const { return id_; }
    bool IsRunning();
    /// The exit code: 127 when the program is missing, 128 + n after signal n, -1 when it outlasts the limit.
    int Wait(std::chrono::milliseconds limit = std::chrono::seconds(60));
    void Signal(int number);
    /// All that it has written to standard output and standard error.
    std::string Output() const;

private:
    TemporaryFolder outputFolder_;
    pid_t id_;
    std::optional<int> exitCode_;
};

/// Runs the command to its end and returns its output; throws, with the output, unless it succeeds.
std::string RunCommand(const std::vector<std::string>& command);

/// Runs the calling test again, alone, in a child process with the folder at the head of LD_LIBRARY_PATH, and expects
/// it to pass.
void RerunWithSearchPath(const std::string& folder);
/// In such a rerun, that folder; otherwise nothing.
std::optional<std::string> SearchPathOfRerun();

/// Of this process.
size_t DescriptorCount();
size_t ThreadCount();
/// The processor time that its threads have taken so far, together.
double CpuSeconds();
size_t ResidentBytes();

/// For a peer that does not say when it is ready.
[[nodiscard]] bool WaitUntilUdpPortIsOpen(const char* address, int port);
/// Whether no packet waits in a socket that is bound to 127.0.0.2 or to all addresses.
bool GatewayHasReadAllPackets();

}  // namespace zelmo::test
