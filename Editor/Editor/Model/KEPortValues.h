// KEPortValues: the live values of a document's ports (port identifier to value, in port order), as one
// immutable version among the many that the model controller, the editor's props and the surfaces hold at
// once. The entries lie in chunks of a few dozen and the chunks in pages of a few dozen, both shared between
// versions: a change makes a new version that copies only the chunks it touches, their pages and the short
// list of pages, so one value written while the user drags a layer costs little at any size of document,
// and letting the old version go touches no more than that either. Two versions are compared page by page
// and chunk by chunk, by identity first. Reading is the const part of std::map's interface. Any thread;
// never changes.

#pragma once

#include "Model/KEPatchAndValuesModel.h"
#include "Model/KEValue.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <memory>
#include <utility>
#include <vector>

class KEPortValues final {
    struct Directory;

  public:
    using key_type = std::uint64_t;
    using mapped_type = KEValueRef;
    using value_type = std::pair<const std::uint64_t, KEValueRef>;
    using size_type = std::size_t;

    class const_iterator {
      public:
        using iterator_category = std::bidirectional_iterator_tag;
        using value_type = KEPortValues::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;
        reference operator*() const { return *at_; }
        pointer operator->() const { return at_; }
        const_iterator& operator++() {
            if (++at_ == last_) {
                nextChunk();
            }
            return *this;
        }
        const_iterator operator++(int) {
            const_iterator before = *this;
            ++*this;
            return before;
        }
        const_iterator& operator--() {
            if (at_ == first_) {
                previousChunk();
            } else {
                --at_;
            }
            return *this;
        }
        const_iterator operator--(int) {
            const_iterator before = *this;
            --*this;
            return before;
        }
        // An entry lies in one place, whichever versions share it; the end is no entry.
        bool operator==(const const_iterator& other) const { return at_ == other.at_; }

      private:
        friend class KEPortValues;
        // At the end.
        explicit const_iterator(const Directory* directory) : directory_(directory) {}
        // Onto a chunk, leaving the entry unset.
        void enter(std::size_t page, std::size_t chunk);
        // To the first entry of the next chunk, or the end.
        void nextChunk();
        // To the last entry of the chunk before, from the end as well.
        void previousChunk();

        const Directory* directory_ = nullptr;
        std::size_t page_ = 0;
        std::size_t chunk_ = 0;
        // The entry, and the entries of its chunk; all null at the end.
        const value_type* at_ = nullptr;
        const value_type* first_ = nullptr;
        const value_type* last_ = nullptr;
    };
    using iterator = const_iterator;

    // One change of a batch: the port takes `value` (a null value included: the reset marker), or leaves.
    struct Change {
        std::uint64_t port = 0;
        KEValueRef value;
        bool remove = false;
    };

    // No values.
    KEPortValues() = default;
    explicit KEPortValues(const KEValuesMap& values);

    const_iterator begin() const;
    const_iterator end() const { return const_iterator(directory_.get()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator find(std::uint64_t port) const;
    bool contains(std::uint64_t port) const { return find(port) != end(); }
    size_type count(std::uint64_t port) const { return contains(port) ? 1 : 0; }
    // Throws std::out_of_range when the port has no entry.
    const KEValueRef& at(std::uint64_t port) const;
    size_type size() const;
    bool empty() const { return size() == 0; }

    // New versions sharing every page and chunk the change leaves alone.
    [[nodiscard]] KEPortValues withValue(std::uint64_t port, KEValueRef value) const;
    [[nodiscard]] KEPortValues withoutValue(std::uint64_t port) const;
    // The changes in any order; of two for one port, the later wins.
    [[nodiscard]] KEPortValues withChanges(std::vector<Change> changes) const;

    // A std::map of the same entries, for code that keeps or edits one (a copy of every entry).
    KEValuesMap toMap() const;

    // The same ports holding the same value objects (as two std::maps of them compare).
    friend bool operator==(const KEPortValues& a, const KEPortValues& b);
    // The same ports holding equal values (KEValue::isEqual), as KEValuesMapIsEqual.
    static bool isEqual(const KEPortValues& a, const KEPortValues& b);
    // True when both are versions of one storage with nothing changed between them: equal, found in O(1).
    bool isSameStorage(const KEPortValues& other) const { return directory_ == other.directory_; }

    // Called for a port whose entry differs between two versions: its value in each, null where it has none.
    using DifferenceVisitor =
        std::function<void(std::uint64_t port, const KEValueRef* before, const KEValueRef* after)>;
    // Visits, in port order, each port that `after` holds another value object for than `before` does, or
    // that only one of them holds. The pages and chunks the two share are passed over unread, so versions
    // of one storage a few changes apart cost a few chunks. False, having stopped part way, when that would
    // read more than `limit` entries: a caller then compares unrelated storages its own way.
    static bool visitDifferences(const KEPortValues& before, const KEPortValues& after, std::size_t limit,
                                 const DifferenceVisitor& visit);

  private:
    explicit KEPortValues(std::shared_ptr<const Directory> directory) : directory_(std::move(directory)) {}
    // Walks both in step, skipping the pages and chunks they share; `equal` compares the values of one port.
    template <class Equal> static bool sameEntries(const KEPortValues& a, const KEPortValues& b, Equal equal);
    // Where both stand at the start of one page or chunk, moves both past it and the run of shared ones
    // after it (the same ports on both sides), without reading them; false, unmoved, otherwise.
    static bool passShared(const_iterator& x, const_iterator& y);

    // Null for no values.
    std::shared_ptr<const Directory> directory_;
};

using KEPortValuesRef = std::shared_ptr<const KEPortValues>;
