#pragma once

#include <optional>
#include <string>

#include "tests/support/Process.h"
#include "tests/support/Speech.h"

namespace zelmo::test {

/// The softphone baresip as an independent peer, without a sound card. It answers every call at once.
class Baresip {
public:
    struct Options {
        std::string address = "127.0.0.3";
        /// "PCMA" or "PCMU".
        std::string codec = "PCMA";
        /// What it says in a call; it hangs up when that is over. Without it, every caller hears an echo instead.
        Pcm says = {};
        /// A URI to call as soon as it is ready.
        std::string dials = {};
    };

    /// Returns when it is ready for calls; throws when it does not get there.
    explicit Baresip(const Options& options);

    std::string Uri() const { return uri_; }
    pid_t ProcessId() const { return process_->Id(); }
    std::string Output() const { return process_->Output(); }

    /// Ends the program and returns what it decoded in its one call, which must not have been an echo.
    Pcm StopAndGetWhatItHeard();

private:
    void Configure(const Options& options) const;

    TemporaryFolder folder_;
    std::string uri_;
    std::optional<Process> process_;
};

}  // namespace zelmo::test
