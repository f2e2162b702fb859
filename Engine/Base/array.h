// Array and MutableArray: the shared lists of the patch graph records.
//
// A changed graph is a set of new records that share every unchanged list with the old ones, so copying a
// record must be cheap and "is this the very same list" must be answerable without looking inside. `Array`
// holds an immutable list behind a shared pointer. `MutableArray` shares a list whose elements may be changed
// in place (the evaluation copies link their ports inside it), and every copy sees such a change; its list
// may also be a range of a block shared with other lists, so that a large tree of them costs a few
// allocations rather than a few per node.
//
// Neither can grow or shrink once made: ports link to one another by address inside these lists, so a list
// must never reallocate while links into it are in use. Both always refer to a list; a default one makes its
// own empty list.

#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvo::engine {

template <typename T> class Array {
  public:
    using value_type = T;
    using const_iterator = typename std::vector<T>::const_iterator;
    using iterator = const_iterator;

    // An empty list is not allocated: a default patch record holds four of them, and records are made by the
    // thousand. It still is a list of its own, shared by its copies only.
    Array() : emptyIdentity_(newEmptyIdentity()) {}
    // Takes the vector over as the list.
    explicit Array(std::vector<T> list)
        : list_(list.empty() ? nullptr : std::make_shared<const std::vector<T>>(std::move(list))),
          emptyIdentity_(list_ ? 0 : newEmptyIdentity()) {}
    Array(std::initializer_list<T> elements) : Array(std::vector<T>(elements)) {}

    std::size_t size() const { return elements().size(); }
    bool empty() const { return list_ == nullptr; }
    // Unchecked, like std::vector.
    const T& operator[](std::size_t index) const { return (*list_)[index]; }
    const_iterator begin() const { return elements().begin(); }
    const_iterator end() const { return elements().end(); }
    const std::vector<T>& elements() const {
        static const std::vector<T> none;
        return list_ ? *list_ : none;
    }

    // True when both refer to the same list object (not merely equal contents).
    bool sharesListWith(const Array& other) const {
        return list_ == other.list_ && emptyIdentity_ == other.emptyIdentity_;
    }

  private:
    static std::uint64_t newEmptyIdentity() {
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }

    std::shared_ptr<const std::vector<T>> list_; // null when empty
    std::uint64_t emptyIdentity_;                 // 0 when not empty
};

template <typename T> class MutableArray {
  public:
    using value_type = T;
    using iterator = T*;
    using const_iterator = const T*;

    MutableArray() : MutableArray(std::vector<T>()) {}
    // Takes the vector over as the list.
    explicit MutableArray(std::vector<T> list) {
        auto owned = std::make_shared<std::vector<T>>(std::move(list));
        first_ = owned->data();
        size_ = owned->size();
        identity_ = owned.get();
        owner_ = std::move(owned);
    }
    MutableArray(std::initializer_list<T> elements) : MutableArray(std::vector<T>(elements)) {}
    // The `count` elements from `first`, a range of a larger block that `owner` keeps alive: many lists
    // share one allocation. `identity` tells this list from every other while it lives (for a non-empty
    // range, `first` does).
    MutableArray(std::shared_ptr<const void> owner, T* first, std::size_t count, const void* identity)
        : owner_(std::move(owner)), first_(first), size_(count), identity_(identity) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    // Unchecked, like std::vector. Access through a const MutableArray is read-only, but a copy of it still
    // shares the list: constness does not protect the elements from other copies.
    T& operator[](std::size_t index) { return first_[index]; }
    const T& operator[](std::size_t index) const { return first_[index]; }
    iterator begin() { return first_; }
    iterator end() { return first_ + size_; }
    const_iterator begin() const { return first_; }
    const_iterator end() const { return first_ + size_; }

    // True when both refer to the same list object.
    bool sharesListWith(const MutableArray& other) const { return identity_ == other.identity_; }

  private:
    std::shared_ptr<const void> owner_;
    T* first_ = nullptr;
    std::size_t size_ = 0;
    const void* identity_ = nullptr;
};

// A new list holding `function` applied to each element of `list`, in order; allocated once.
template <typename F, typename T>
auto map(F&& function, const Array<T>& list)
    -> MutableArray<std::decay_t<std::invoke_result_t<F&, const T&>>> {
    using Result = std::decay_t<std::invoke_result_t<F&, const T&>>;
    std::vector<Result> results;
    results.reserve(list.size());
    for (const T& element : list) {
        results.push_back(std::invoke(function, element));
    }
    return MutableArray<Result>(std::move(results));
}

} // namespace kelvo::engine
