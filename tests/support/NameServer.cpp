#include "tests/support/NameServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace zelmo::test {
namespace {

constexpr const char* kResolverConfiguration = "/etc/resolv.conf";
constexpr uint16_t kDnsPort = 53;
constexpr size_t kHeaderSize = 12;
constexpr uint16_t kTypeA = 1;
constexpr uint16_t kClassInternet = 1;

/// Whether the file is a mount of its own, as tools/in-namespace makes it for every test program. The machine's own
/// configuration is never touched.
bool IsMountPoint(const std::string& path) {
    std::ifstream table("/proc/self/mountinfo");
    for (std::string line; std::getline(table, line);) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint;
        if (fields >> id >> parent >> device >> root >> mountPoint && mountPoint == path)
            return true;
    }
    return false;
}

void Configure(const std::string& text) {
    if (!IsMountPoint(kResolverConfiguration))
        throw std::logic_error("a name server needs a resolver configuration of its own");
    std::ofstream(kResolverConfiguration, std::ios::trunc) << text;
}

uint16_t ReadWord(const std::vector<uint8_t>& packet, size_t at) {
    return static_cast<uint16_t>(packet.at(at) << 8 | packet.at(at + 1));
}

void AddWord(std::vector<uint8_t>& packet, uint16_t word) {
    packet.push_back(static_cast<uint8_t>(word >> 8));
    packet.push_back(static_cast<uint8_t>(word));
}

struct Question {
    std::string name;  ///< Dotted, in lower case.
    uint16_t type;
    size_t end;  ///< Where it ends in the packet.
};

std::optional<Question> ReadQuestion(const std::vector<uint8_t>& packet) {
    if (packet.size() < kHeaderSize || ReadWord(packet, 4) != 1)
        return std::nullopt;
    Question question{{}, 0, kHeaderSize};
    while (question.end < packet.size() && packet[question.end] != 0) {
        const size_t length = packet[question.end++];
        if (length > 63 || question.end + length > packet.size())
            return std::nullopt;
        if (!question.name.empty())
            question.name += '.';
        for (size_t at = 0; at < length; ++at)
            question.name += static_cast<char>(std::tolower(packet[question.end + at]));
        question.end += length;
    }
    question.end += 1 + 4;
    if (question.end > packet.size())
        return std::nullopt;
    question.type = ReadWord(packet, question.end - 4);
    return question;
}

/// RFC 1035 section 4.1: the query's header and question, with the address as an A record if an A record was asked for.
std::vector<uint8_t> Answer(const std::vector<uint8_t>& query, const Question& question, const std::string& address) {
    std::vector<uint8_t> answer(query.begin(), query.begin() + static_cast<ptrdiff_t>(question.end));
    answer[2] = 0x84 | (query[2] & 0x01);  // A response, authoritative, with the query's RD.
    answer[3] = 0x00;
    const bool hasRecord = question.type == kTypeA;
    answer[6] = 0;
    answer[7] = hasRecord ? 1 : 0;
    std::fill(answer.begin() + 8, answer.begin() + kHeaderSize, 0);
    if (!hasRecord)
        return answer;
    in_addr parsed{};
    inet_pton(AF_INET, address.c_str(), &parsed);
    AddWord(answer, 0xC000 | kHeaderSize);  // The name of the question.
    AddWord(answer, kTypeA);
    AddWord(answer, kClassInternet);
    AddWord(answer, 0);
    AddWord(answer, 60);
    AddWord(answer, 4);
    const auto* bytes = reinterpret_cast<const uint8_t*>(&parsed.s_addr);
    answer.insert(answer.end(), bytes, bytes + 4);
    return answer;
}

}  // namespace

NameServer::NameServer(std::map<std::string, std::string> known, std::chrono::seconds silence,
                       const std::string& address)
    : known_(std::move(known)), socket_(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_port = htons(kDnsPort);
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    if (socket_ < 0 || bind(socket_, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0)
        throw std::runtime_error("the name server cannot bind " + address);
    Configure("nameserver " + address + "\noptions timeout:" + std::to_string(silence.count()) + " attempts:1\n");
    thread_ = std::thread(&NameServer::Serve, this);
}

NameServer::~NameServer() {
    Configure("nameserver 127.0.0.1\n");
    stopping_ = true;
    thread_.join();
    close(socket_);
}

int NameServer::QueriesFor(const std::string& name) {
    const std::lock_guard lock(mutex_);
    return queries_[name];
}

void NameServer::Serve() {
    std::vector<uint8_t> packet(512);
    while (!stopping_) {
        pollfd ready{socket_, POLLIN, 0};
        if (poll(&ready, 1, 10) <= 0)
            continue;
        sockaddr_in source{};
        socklen_t sourceSize = sizeof source;
        packet.resize(512);
        const ssize_t size =
            recvfrom(socket_, packet.data(), packet.size(), 0, reinterpret_cast<sockaddr*>(&source), &sourceSize);
        if (size <= 0)
            continue;
        packet.resize(static_cast<size_t>(size));
        const auto question = ReadQuestion(packet);
        if (!question)
            continue;
        {
            const std::lock_guard lock(mutex_);
            ++queries_[question->name];
        }
        const auto found = known_.find(question->name);
        if (found == known_.end())
            continue;
        const std::vector<uint8_t> answer = Answer(packet, *question, found->second);
        sendto(socket_, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&source), sourceSize);
    }
}

}  // namespace zelmo::test
