#pragma once

#include <cstddef>

namespace zelmo::test {

/// How often the calling thread has allocated from the heap so far: by malloc, new or their relatives, in any library.
size_t AllocationsOfThisThread();

/// How often the work allocates on the calling thread.
template <class Work>
size_t CountAllocations(Work&& work) {
    const size_t before = AllocationsOfThisThread();
    work();
    return AllocationsOfThisThread() - before;
}

}  // namespace zelmo::test
