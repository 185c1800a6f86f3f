#include "tests/support/Allocations.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZELMO_SANITIZER_OWNS_HEAP
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZELMO_SANITIZER_OWNS_HEAP
#endif
#endif

namespace {

thread_local size_t allocations = 0;

}  // namespace

size_t zelmo::test::AllocationsOfThisThread() {
    return allocations;
}

// NOLINTBEGIN(bugprone-reserved-identifier): these names belong to the sanitizers and to the C library.
#ifdef ZELMO_SANITIZER_OWNS_HEAP

extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onAllocate)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));

[[gnu::constructor]] static void InstallHooks() {
    __sanitizer_install_malloc_and_free_hooks([](const volatile void*, size_t) { ++allocations; },
                                              [](const volatile void*) {});
}

#else

// The program's own definitions come before the C library's in every library that it loads.
#pragma GCC visibility push(default)
extern "C" {

void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);

void* malloc(size_t size) noexcept {
    ++allocations;
    return __libc_malloc(size);
}

void* calloc(size_t count, size_t size) noexcept {
    ++allocations;
    return __libc_calloc(count, size);
}

void* realloc(void* block, size_t size) noexcept {
    ++allocations;
    return __libc_realloc(block, size);
}

void* aligned_alloc(size_t alignment, size_t size) noexcept {
    ++allocations;
    return __libc_memalign(alignment, size);
}

}  // extern "C"
#pragma GCC visibility pop

#endif
// NOLINTEND(bugprone-reserved-identifier)
