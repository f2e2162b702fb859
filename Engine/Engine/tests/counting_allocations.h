// Replaces the program's global operator new and delete with malloc and free, and counts the allocations
// made while counting is on: a test checks that some work allocates nothing, a benchmark reports how many
// allocations a piece of work makes. It defines the replacements, so only one source file of a program may
// include it.

#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace kelvo::engine::testing {

// Single-threaded use only: the counting code and the code it counts run on one thread.
inline bool countingAllocations = false;
inline std::uint64_t allocationCount = 0;

} // namespace kelvo::engine::testing

void* operator new(std::size_t size) {
    if (kelvo::engine::testing::countingAllocations) {
        ++kelvo::engine::testing::allocationCount;
    }
    if (void* memory = std::malloc(size == 0 ? 1 : size)) {
        return memory;
    }
    throw std::bad_alloc();
}

// The library's nothrow form (temporary buffers of stable_sort and stable_partition) must also come from
// malloc, since the replaced delete frees with free.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (kelvo::engine::testing::countingAllocations) {
        ++kelvo::engine::testing::allocationCount;
    }
    return std::malloc(size == 0 ? 1 : size);
}

// These replace the global operators, so malloc and free are their matching pair.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* memory) noexcept {
    std::free(memory);
}

void operator delete(void* memory, std::size_t) noexcept {
    std::free(memory);
}

void operator delete(void* memory, const std::nothrow_t&) noexcept {
    std::free(memory);
}
#pragma GCC diagnostic pop
