// The entry point of every test program: it moves into a private network namespace before any test runs.
#include <gmock/gmock.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (!std::getenv("ZELMO_IN_NAMESPACE")) {
        std::string launcher = ZELMO_SOURCE_DIR "/tools/in-namespace";
        std::vector<char*> arguments{launcher.data()};
        arguments.insert(arguments.end(), argv, argv + argc + 1);
        execv(launcher.c_str(), arguments.data());
        std::perror(launcher.c_str());
        return 1;
    }
    testing::InitGoogleMock(&argc, argv);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    return RUN_ALL_TESTS();
}
