// The fuzz targets. `./run fuzz` drives them with libFuzzer, and the ordinary tests replay their known inputs.
#pragma once

#include <map>
#include <memory>
#include <string_view>

#include "common/Host.h"
#include "tests/support/Files.h"

namespace zelmo::test {

/// One way in for what outsiders control. It takes any bytes at all, and ends the process on what it finds. Only one
/// exists at a time, and one thread runs it.
class Target {
public:
    virtual ~Target() = default;

    virtual void Run(std::span<const uint8_t> input) = 0;
    /// The seeds that would be unreadable as files.
    virtual std::vector<Bytes> GeneratedSeeds() const { return {}; }
    /// What begins each step of an input that is text. Mutations then also move whole steps about.
    virtual std::string_view StepOpening() const { return {}; }
};

std::unique_ptr<Target> MakeSipTarget();
std::unique_ptr<Target> MakeSdpTarget();
std::unique_ptr<Target> MakeRtpTarget();
std::unique_ptr<Target> MakeFileTarget();
std::unique_ptr<Target> MakeCodecTarget();

/// By name.
const std::map<std::string, std::unique_ptr<Target> (*)()>& Targets();

/// The target's generated seeds and the files of tests/fuzz/inputs/NAME, by name. An input that has failed goes there.
std::map<std::string, Bytes> KnownInputs(const std::string& name, const Target& target);

/// Unless the condition holds, writes what was expected and aborts.
void Check(bool condition, std::string_view expectation, std::string_view details = {});

/// Takes an input apart from the front. What is missing at its end reads as zero, or as fewer bytes.
class InputReader {
public:
    explicit InputReader(std::span<const uint8_t> input) : rest_(input) {}

    bool AtEnd() const { return rest_.empty(); }
    uint8_t Byte() { return AtEnd() ? 0 : Take(1).front(); }
    /// A copy, so that AddressSanitizer sees any access beyond it.
    Bytes Take(size_t count);
    Bytes Rest() { return Take(rest_.size()); }

    template <class Choice, size_t kCount>
    const Choice& OneOf(const Choice (&choices)[kCount]) {
        return choices[Byte() % kCount];
    }

private:
    std::span<const uint8_t> rest_;
};

/// In the order in which an input's byte chooses among them.
inline constexpr int kCodecs[] = {PayloadType::Pcma, PayloadType::G723, PayloadType::G729, PayloadType::Pcmu};
inline constexpr uint8_t kCodecCount = std::size(kCodecs);

inline std::string_view AsText(std::span<const uint8_t> bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

inline void Append(Bytes& bytes, const Bytes& more) {
    bytes.insert(bytes.end(), more.begin(), more.end());
}

}  // namespace zelmo::test
