#pragma once

#include <cstddef>
#include <new>

namespace zelmo {

/// Throws std::bad_alloc unless the heap has that many bytes to spare. bcg729 and soxr crash when one of their own
/// allocations fails, so this comes before they are asked for a new state.
inline void RequireSpareMemory(size_t bytes) {
    void* volatile spare = operator new(bytes);  // volatile, or the compiler drops the pair of calls
    operator delete(spare);
}

}  // namespace zelmo
