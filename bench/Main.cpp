// Runs the benchmarks that are named on the command line, or all of them, and prints their rows as one table.
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <vector>

#include "bench/Benchmark.h"

namespace zelmo::bench {
namespace {

std::map<std::string, void (*)()>& Benchmarks() {
    static std::map<std::string, void (*)()> benchmarks;
    return benchmarks;
}

void PrintColumns(const std::array<std::string, 7>& cells) {
    std::printf("%-62s %10s %10s %-9s %7s %9s %s\n", cells[0].c_str(), cells[1].c_str(), cells[2].c_str(),
                cells[3].c_str(), cells[4].c_str(), cells[5].c_str(), cells[6].c_str());
    std::fflush(stdout);
}

std::string Number(double value, int digits) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), value < 1000 ? "%.*g" : "%.*f", value < 1000 ? digits : 0, value);
    return text.data();
}

/// In a child process, so that neither the memory nor the threads of one benchmark colour the next.
bool Run(const std::string& name) {
    std::printf("\n%s\n", name.c_str());
    std::fflush(stdout);
    const pid_t child = fork();
    if (child == 0) {
        try {
            Benchmarks().at(name)();
            std::exit(EXIT_SUCCESS);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s\n", error.what());
            std::exit(EXIT_FAILURE);
        }
    }
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child && status == 0)
        return true;
    std::fprintf(stderr, "benchmark %s failed\n", name.c_str());
    return false;
}

int RunAll(const std::vector<std::string>& names) {
    std::vector<std::string> known;
    for (const auto& [name, run] : Benchmarks())
        known.push_back(name);
    for (const std::string& name : names) {
        if (Benchmarks().contains(name))
            continue;
        std::fprintf(stderr, "no benchmark is named %s; there are:\n", name.c_str());
        for (const std::string& other : known)
            std::fprintf(stderr, "  %s\n", other.c_str());
        return EXIT_FAILURE;
    }
    PrintColumns({"", "figure", "reference", "unit", "ratio", "target", ""});
    bool allRan = true;
    for (const std::string& name : names.empty() ? known : names)
        allRan &= Run(name);
    return allRan ? EXIT_SUCCESS : EXIT_FAILURE;
}

}  // namespace

Benchmark::Benchmark(const char* name, void (*run)()) {
    Benchmarks().emplace(name, run);
}

void Report(const Row& row) {
    const double judged = row.reference ? row.figure / *row.reference : row.figure;
    std::string target;
    std::string verdict;
    if (row.target) {
        const auto [isUpperBound, bound] = *row.target;
        target = (isUpperBound ? "<= " : ">= ") + Number(bound, 4);
        verdict = (isUpperBound ? judged <= bound : judged >= bound) ? "met" : "MISSED";
    }
    PrintColumns({"  " + row.what, Number(row.figure, 4), row.reference ? Number(*row.reference, 4) : "", row.unit,
                  row.reference ? Number(judged, 3) : "", target, verdict});
}

}  // namespace zelmo::bench

int main(int argc, char** argv) {
    return zelmo::bench::RunAll({argv + 1, argv + argc});
}
