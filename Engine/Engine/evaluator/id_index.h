// IdIndex: a flat hash table from 64-bit identifier to dense 32-bit index, for the tables that the
// evaluator builds once per graph and reads every frame (port map, patch map, plan building).
//
// Open addressing with linear probing over one array, multiplicative (Fibonacci) hashing, never shrinks
// and never erases: a table is rebuilt when its graph changes. Identifier 0 is an ordinary key.

#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kelvo::engine {

class IdIndex {
  public:
    static constexpr std::uint32_t npos = UINT32_MAX;

    IdIndex() = default;
    explicit IdIndex(std::size_t expected) { reserve(expected); }

    // Makes room for `count` keys without rehashing.
    void reserve(std::size_t count) {
        std::size_t capacity = 16;
        while (capacity < count * 2) {
            capacity *= 2;
        }
        if (capacity > slots_.size()) {
            rehash(capacity);
        }
    }

    // Stores key -> index unless the key is present; returns the index stored under the key afterwards.
    std::uint32_t insert(std::uint64_t key, std::uint32_t index) {
        if ((size_ + 1) * 2 > slots_.size()) {
            rehash(slots_.empty() ? 16 : slots_.size() * 2);
        }
        std::size_t at = home(key);
        for (;;) {
            Slot& slot = slots_[at];
            if (slot.stored == 0) {
                slot.key = key;
                slot.stored = index + 1;
                ++size_;
                return index;
            }
            if (slot.key == key) {
                return slot.stored - 1;
            }
            at = (at + 1) & mask_;
        }
    }

    // The index stored under the key, or npos.
    std::uint32_t find(std::uint64_t key) const {
        if (size_ == 0) {
            return npos;
        }
        std::size_t at = home(key);
        for (;;) {
            const Slot& slot = slots_[at];
            if (slot.stored == 0) {
                return npos;
            }
            if (slot.key == key) {
                return slot.stored - 1;
            }
            at = (at + 1) & mask_;
        }
    }

    bool contains(std::uint64_t key) const { return find(key) != npos; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    void clear() {
        slots_.assign(slots_.size(), Slot{});
        size_ = 0;
    }

  private:
    struct Slot {
        std::uint64_t key = 0;
        std::uint32_t stored = 0; // index + 1; 0 marks an empty slot
    };

    std::size_t home(std::uint64_t key) const {
        return static_cast<std::size_t>((key * 0x9e3779b97f4a7c15ULL) >> shift_) & mask_;
    }

    void rehash(std::size_t capacity) {
        std::vector<Slot> old;
        old.swap(slots_);
        slots_.assign(capacity, Slot{});
        mask_ = capacity - 1;
        shift_ = 64;
        for (std::size_t c = capacity; c > 1; c >>= 1) {
            --shift_;
        }
        size_ = 0;
        for (const Slot& slot : old) {
            if (slot.stored != 0) {
                insert(slot.key, slot.stored - 1);
            }
        }
    }

    std::vector<Slot> slots_;
    std::size_t mask_ = 0;
    unsigned shift_ = 64;
    std::size_t size_ = 0;
};

} // namespace kelvo::engine
