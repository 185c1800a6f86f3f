// A host whose allocator faults while it holds its lock, as a corrupt heap makes an allocator do:
//
//     fault-inside-malloc LIBRARY
//
// The fault is the host's own, on a thread that never called the gateway, so the gateway's handler, which sees it
// first, must hand it on to the host's handler without allocating. It exits with kReachedHost once the host's handler
// has it, and hangs where the gateway's handler waits for the allocator's lock.
#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "interfaces/MediaGateway.h"

namespace {

constexpr int kReachedHost = 42;

pthread_mutex_t heapLock = PTHREAD_MUTEX_INITIALIZER;
std::atomic<bool> faultInsideTheLock = false;

void OnFault(int) {
    constexpr char kReport[] = "the host's handler has the fault\n";
    [[maybe_unused]] const ssize_t written = write(STDOUT_FILENO, kReport, sizeof kReport - 1);
    _exit(kReachedHost);
}

}  // namespace

// NOLINTBEGIN(bugprone-reserved-identifier): these names belong to the C library.
#pragma GCC visibility push(default)
extern "C" {

void* __libc_malloc(size_t size);

// The loader, too, allocates through this one.
void* malloc(size_t size) noexcept {
    pthread_mutex_lock(&heapLock);
    if (faultInsideTheLock.exchange(false))
        *static_cast<volatile int*>(nullptr) = 1;
    void* block = __libc_malloc(size);
    pthread_mutex_unlock(&heapLock);
    return block;
}

}  // extern "C"
#pragma GCC visibility pop
// NOLINTEND(bugprone-reserved-identifier)

int main(int argc, char** argv) {
    if (argc != 2)
        return EXIT_FAILURE;
    std::signal(SIGSEGV, OnFault);
    void* library = dlopen(argv[1], RTLD_NOW);
    if (!library) {
        std::fprintf(stderr, "%s\n", dlerror());
        return EXIT_FAILURE;
    }
    // The gateway puts its handler in front of the host's with its first guard.
    Zelmo_SIP::IMediaGateway* gateway = nullptr;
    if (reinterpret_cast<decltype(&CreateMediaGateway)>(dlsym(library, "CreateMediaGateway"))(&gateway) !=
        Zelmo_SIP::S_OK)
        return EXIT_FAILURE;
    gateway->Release();

    std::thread([] {
        faultInsideTheLock = true;
        void* volatile block = std::malloc(1);
        std::free(block);
    }).join();
    std::fprintf(stderr, "the fault went missing\n");
    return EXIT_FAILURE;
}
