// Replaces the program's global operator new and delete with malloc and free, and counts the allocations
// made while counting is on: a test checks that some work allocates nothing, a benchmark reports how many
// allocations a piece of work makes. With a budget for large allocations, the one that would overdraw it
// fails, for tests of how a failed allocation is handled. It defines the replacements, so only one source
// file of a program may include it.

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace kelvo::engine::testing {

// Single-threaded use only: the counting code and the code it counts run on one thread.
inline bool countingAllocations = false;
inline std::uint64_t allocationCount = 0;

// While not negative, the bytes that allocations of at least kLargeAllocation bytes may still take, on any
// thread; the one that would take more fails with std::bad_alloc. Smaller allocations are left alone.
inline constexpr std::size_t kLargeAllocation = std::size_t{8} << 20;
inline std::atomic<std::int64_t> largeAllocationBudget{-1};

// Sets the budget while alive, and takes it away after.
class ScopedLargeAllocationBudget {
  public:
    explicit ScopedLargeAllocationBudget(std::int64_t bytes) { largeAllocationBudget = bytes; }
    ~ScopedLargeAllocationBudget() { largeAllocationBudget = -1; }
    ScopedLargeAllocationBudget(const ScopedLargeAllocationBudget&) = delete;
    ScopedLargeAllocationBudget& operator=(const ScopedLargeAllocationBudget&) = delete;
};

inline void drawOnLargeAllocationBudget(std::size_t size) {
    if (size < kLargeAllocation) {
        return;
    }
    std::int64_t budget = largeAllocationBudget.load();
    while (budget >= 0) {
        if (budget < static_cast<std::int64_t>(size)) {
            throw std::bad_alloc();
        }
        if (largeAllocationBudget.compare_exchange_weak(budget, budget - static_cast<std::int64_t>(size))) {
            return;
        }
    }
}

} // namespace kelvo::engine::testing

void* operator new(std::size_t size) {
    if (kelvo::engine::testing::countingAllocations) {
        ++kelvo::engine::testing::allocationCount;
    }
    kelvo::engine::testing::drawOnLargeAllocationBudget(size);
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
