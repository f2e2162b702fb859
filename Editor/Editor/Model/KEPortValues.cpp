#include "Model/KEPortValues.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// A chunk is made with kChunkFill entries and split when a change makes it larger than twice that; a page
// likewise holds kPageFill chunks. A change copies one chunk, its page and the list of pages, and letting a
// version go releases as much: on a document of 80,000 entries, 32 entries, 32 chunk pointers and 80 page
// pointers, each pointer an atomic count on a control block of its own, most of them out of the caches by
// the time the next value is written. Smaller chunks also keep a frame of values spread over the document
// from copying most of it.
constexpr std::size_t kChunkFill = 32;
constexpr std::size_t kChunkMax = 2 * kChunkFill;
// Fewer entries than this, left by removals, join the next chunk.
constexpr std::size_t kChunkMin = kChunkFill / 4;
constexpr std::size_t kPageFill = 32;
constexpr std::size_t kPageMax = 2 * kPageFill;
// Fewer chunks than this, left by removals, join the next page.
constexpr std::size_t kPageMin = kPageFill / 4;

// Cuts `count` items into slices of at most `most`, as even as may be (about `fill` each when there are
// more than `most`), calling `slice(from, to)` for each in order.
template <class Slice> void forEachSlice(std::size_t count, std::size_t fill, std::size_t most, Slice slice) {
    const std::size_t slices = count <= most ? 1 : (count + fill - 1) / fill;
    std::size_t from = 0;
    for (std::size_t n = 1; n <= slices; ++n) {
        const std::size_t to = count * n / slices;
        slice(from, to);
        from = to;
    }
}

} // namespace

struct KEPortValues::Directory {
    using Chunk = std::vector<value_type>;
    // A chunk with its first port, so that finding a port reads only the chunk that holds it.
    struct ChunkSlot {
        std::uint64_t first;
        std::shared_ptr<const Chunk> chunk;
    };
    // Never empty, in port order.
    using Page = std::vector<ChunkSlot>;
    struct PageSlot {
        std::uint64_t first;
        std::shared_ptr<const Page> page;
    };
    class Builder;

    // Never empty, in port order; a directory holds at least one page.
    std::vector<PageSlot> pages;
    std::size_t size = 0;
};

// Makes a directory of entries given in port order, loose or in whole chunks or pages of a former version,
// joining what is too small to stand alone with what follows it.
class KEPortValues::Directory::Builder {
  public:
    // Room for about as many pages and loose entries as it will hold.
    Builder(std::size_t pages, std::size_t entries) {
        pages_.reserve(pages);
        entries_.reserve(entries);
    }

    void addEntry(std::uint64_t port, KEValueRef value) { entries_.emplace_back(port, std::move(value)); }
    void addEntry(const value_type& entry) { entries_.push_back(entry); }

    // A chunk kept whole unless the entries before it are too few for one of their own.
    void addChunk(const ChunkSlot& slot) {
        if (!entries_.empty() && entries_.size() < kChunkMin) {
            for (const value_type& entry : *slot.chunk) {
                entries_.push_back(entry);
            }
            endChunk();
            return;
        }
        cutEntries();
        chunks_.push_back(slot);
    }

    // The end of a former chunk: the loose entries become chunks when there are enough of them.
    void endChunk() {
        if (entries_.size() >= kChunkMin) {
            cutEntries();
        }
    }

    // A page kept whole; false when what comes before it is too small and must join it: the caller then
    // gives its chunks one by one.
    [[nodiscard]] bool addPage(const PageSlot& slot) {
        if (!entries_.empty() && entries_.size() < kChunkMin) {
            return false;
        }
        cutEntries();
        if (!chunks_.empty() && chunks_.size() < kPageMin) {
            return false;
        }
        cutChunks();
        pages_.push_back(slot);
        return true;
    }

    // The end of a former page: the loose chunks become pages when there are enough of them.
    void endPage() {
        endChunk();
        if (chunks_.size() >= kPageMin) {
            cutChunks();
        }
    }

    // All that was given, `size` entries; null for none.
    std::shared_ptr<const Directory> made(std::size_t size) {
        cutEntries();
        cutChunks();
        if (pages_.empty()) {
            return nullptr;
        }
        auto directory = std::make_shared<Directory>();
        directory->pages = std::move(pages_);
        directory->size = size;
        return directory;
    }

  private:
    // The loose entries into chunks of at most kChunkMax, as even as may be.
    void cutEntries() {
        if (entries_.empty()) {
            return;
        }
        forEachSlice(entries_.size(), kChunkFill, kChunkMax, [&](std::size_t from, std::size_t to) {
            auto chunk = std::make_shared<Chunk>();
            chunk->reserve(to - from);
            for (std::size_t i = from; i < to; ++i) {
                chunk->emplace_back(entries_[i].first, std::move(entries_[i].second));
            }
            chunks_.push_back({chunk->front().first, std::move(chunk)});
        });
        entries_.clear();
    }

    // The loose chunks into pages of at most kPageMax, as even as may be.
    void cutChunks() {
        if (chunks_.empty()) {
            return;
        }
        forEachSlice(chunks_.size(), kPageFill, kPageMax, [&](std::size_t from, std::size_t to) {
            auto page = std::make_shared<Page>(std::make_move_iterator(chunks_.begin() + from),
                                               std::make_move_iterator(chunks_.begin() + to));
            pages_.push_back({page->front().first, std::move(page)});
        });
        chunks_.clear();
    }

    std::vector<PageSlot> pages_;
    // Made or kept, not yet in a page.
    std::vector<ChunkSlot> chunks_;
    // Not yet in a chunk.
    std::vector<value_type> entries_;
};

KEPortValues::KEPortValues(const KEValuesMap& values) {
    Directory::Builder builder(values.size() / (kChunkFill * kPageFill) + 1, values.size());
    for (const auto& entry : values) {
        builder.addEntry(entry.first, entry.second);
    }
    directory_ = builder.made(values.size());
}

void KEPortValues::const_iterator::enter(std::size_t page, std::size_t chunk) {
    page_ = page;
    chunk_ = chunk;
    const Directory::Chunk& entries = *(*directory_->pages[page].page)[chunk].chunk;
    first_ = entries.data();
    last_ = first_ + entries.size();
}

void KEPortValues::const_iterator::nextChunk() {
    if (chunk_ + 1 < directory_->pages[page_].page->size()) {
        enter(page_, chunk_ + 1);
    } else if (page_ + 1 < directory_->pages.size()) {
        enter(page_ + 1, 0);
    } else {
        *this = const_iterator(directory_);
        return;
    }
    at_ = first_;
}

void KEPortValues::const_iterator::previousChunk() {
    if (!at_) {
        const std::size_t page = directory_->pages.size() - 1;
        enter(page, directory_->pages[page].page->size() - 1);
    } else if (chunk_ > 0) {
        enter(page_, chunk_ - 1);
    } else {
        enter(page_ - 1, directory_->pages[page_ - 1].page->size() - 1);
    }
    at_ = last_ - 1;
}

KEPortValues::const_iterator KEPortValues::begin() const {
    const_iterator first(directory_.get());
    if (directory_) {
        first.enter(0, 0);
        first.at_ = first.first_;
    }
    return first;
}

KEPortValues::size_type KEPortValues::size() const {
    return directory_ ? directory_->size : 0;
}

KEPortValues::const_iterator KEPortValues::find(std::uint64_t port) const {
    if (!directory_) {
        return end();
    }
    const auto byFirst = [](std::uint64_t key, const auto& slot) { return key < slot.first; };
    const std::vector<Directory::PageSlot>& pages = directory_->pages;
    const auto afterPage = std::upper_bound(pages.begin(), pages.end(), port, byFirst);
    if (afterPage == pages.begin()) {
        return end();
    }
    const Directory::Page& chunks = *std::prev(afterPage)->page;
    // The page's first port is its first chunk's: the port lies in one of its chunks if in any.
    const auto afterChunk = std::upper_bound(chunks.begin() + 1, chunks.end(), port, byFirst);
    const Directory::Chunk& entries = *std::prev(afterChunk)->chunk;
    const auto found = std::lower_bound(entries.begin(), entries.end(), port,
                                        [](const value_type& entry, std::uint64_t key) { return entry.first < key; });
    if (found == entries.end() || found->first != port) {
        return end();
    }
    const_iterator at(directory_.get());
    at.enter(static_cast<std::size_t>(afterPage - pages.begin()) - 1,
             static_cast<std::size_t>(afterChunk - chunks.begin()) - 1);
    at.at_ = &*found;
    return at;
}

const KEValueRef& KEPortValues::at(std::uint64_t port) const {
    const const_iterator found = find(port);
    if (found == end()) {
        throw std::out_of_range("no value for the port");
    }
    return found->second;
}

KEPortValues KEPortValues::withValue(std::uint64_t port, KEValueRef value) const {
    return withChanges({Change{port, std::move(value), false}});
}

KEPortValues KEPortValues::withoutValue(std::uint64_t port) const {
    if (!contains(port)) {
        return *this;
    }
    return withChanges({Change{port, nullptr, true}});
}

KEPortValues KEPortValues::withChanges(std::vector<Change> changes) const {
    if (changes.empty()) {
        return *this;
    }
    std::stable_sort(changes.begin(), changes.end(),
                     [](const Change& a, const Change& b) { return a.port < b.port; });
    // The last change of each port.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        if (i + 1 < changes.size() && changes[i + 1].port == changes[i].port) {
            continue;
        }
        if (kept != i) {
            changes[kept] = std::move(changes[i]);
        }
        ++kept;
    }
    changes.resize(kept);

    static const std::vector<Directory::PageSlot> kNoPages;
    const std::vector<Directory::PageSlot>& pages = directory_ ? directory_->pages : kNoPages;
    // A change rebuilds a chunk, which may join the small one before it.
    Directory::Builder builder(pages.size() + 1, kChunkMax + kChunkMin);
    std::size_t size = this->size();
    std::size_t change = 0;
    // Changes of ports below `limit` (all that are left when `isLast`) are the current page's or chunk's.
    const auto changeBelow = [&](std::uint64_t limit, bool isLast) {
        return change < changes.size() && (isLast || changes[change].port < limit);
    };
    const auto takeChange = [&](bool replaces) {
        Change& taken = changes[change++];
        if (!taken.remove) {
            builder.addEntry(taken.port, std::move(taken.value));
            size += replaces ? 0 : 1;
        } else if (replaces) {
            --size;
        }
    };
    for (std::size_t p = 0; p < pages.size(); ++p) {
        // A page takes the changes of ports below the next page's first; the first page those below its
        // own first as well, the last all that are left. Chunks within a page alike.
        const bool isLastPage = p + 1 == pages.size();
        const std::uint64_t pageLimit =
            isLastPage ? std::numeric_limits<std::uint64_t>::max() : pages[p + 1].first;
        if (!changeBelow(pageLimit, isLastPage) && builder.addPage(pages[p])) {
            continue;
        }
        const Directory::Page& chunks = *pages[p].page;
        for (std::size_t c = 0; c < chunks.size(); ++c) {
            const bool isLastChunk = c + 1 == chunks.size();
            const std::uint64_t limit = isLastChunk ? pageLimit : chunks[c + 1].first;
            const auto inChunk = [&] { return changeBelow(limit, isLastPage && isLastChunk); };
            if (!inChunk()) {
                builder.addChunk(chunks[c]);
                continue;
            }
            const Directory::Chunk& entries = *chunks[c].chunk;
            auto entry = entries.begin();
            while (entry != entries.end() || inChunk()) {
                if (inChunk() && (entry == entries.end() || changes[change].port <= entry->first)) {
                    const bool replaces = entry != entries.end() && entry->first == changes[change].port;
                    if (replaces) {
                        ++entry;
                    }
                    takeChange(replaces);
                } else {
                    builder.addEntry(*entry);
                    ++entry;
                }
            }
            builder.endChunk();
        }
        builder.endPage();
    }
    while (change < changes.size()) {
        takeChange(false);
    }
    return KEPortValues(builder.made(size));
}

KEValuesMap KEPortValues::toMap() const {
    KEValuesMap map;
    for (const value_type& entry : *this) {
        map.emplace_hint(map.end(), entry);
    }
    return map;
}

bool KEPortValues::passShared(const_iterator& x, const_iterator& y) {
    if (!x.at_ || !y.at_ || x.at_ != x.first_ || y.at_ != y.first_) {
        return false;
    }
    const std::vector<Directory::PageSlot>& left = x.directory_->pages;
    const std::vector<Directory::PageSlot>& right = y.directory_->pages;
    if (x.chunk_ == 0 && y.chunk_ == 0 && left[x.page_].page == right[y.page_].page) {
        std::size_t i = x.page_ + 1;
        std::size_t j = y.page_ + 1;
        while (i < left.size() && j < right.size() && left[i].page == right[j].page) {
            ++i;
            ++j;
        }
        // The start of page `page`; the end past the last.
        const auto pageStart = [](const_iterator& at, std::size_t page, std::size_t pages) {
            if (page == pages) {
                at = const_iterator(at.directory_);
                return;
            }
            at.enter(page, 0);
            at.at_ = at.first_;
        };
        pageStart(x, i, left.size());
        pageStart(y, j, right.size());
        return true;
    }
    if (x.first_ != y.first_) {
        return false;
    }
    const Directory::Page& leftChunks = *left[x.page_].page;
    const Directory::Page& rightChunks = *right[y.page_].page;
    std::size_t i = x.chunk_ + 1;
    std::size_t j = y.chunk_ + 1;
    while (i < leftChunks.size() && j < rightChunks.size() && leftChunks[i].chunk == rightChunks[j].chunk) {
        ++i;
        ++j;
    }
    x.chunk_ = i - 1;
    y.chunk_ = j - 1;
    x.nextChunk();
    y.nextChunk();
    return true;
}

template <class Equal> bool KEPortValues::sameEntries(const KEPortValues& a, const KEPortValues& b, Equal equal) {
    if (a.directory_ == b.directory_) {
        return true;
    }
    if (a.size() != b.size()) {
        return false;
    }
    // Walks both in step (of equal sizes, they run out together), passing over what they share.
    const_iterator x = a.begin();
    const_iterator y = b.begin();
    while (x.at_) {
        if (passShared(x, y)) {
            continue;
        }
        if (x->first != y->first || !equal(x->second, y->second)) {
            return false;
        }
        ++x;
        ++y;
    }
    return true;
}

bool KEPortValues::visitDifferences(const KEPortValues& before, const KEPortValues& after, std::size_t limit,
                                    const DifferenceVisitor& visit) {
    if (before.directory_ == after.directory_) {
        return true;
    }
    const_iterator x = before.begin();
    const_iterator y = after.begin();
    std::size_t read = 0;
    // Merges the two by port, passing over what they share.
    while (x.at_ || y.at_) {
        if (passShared(x, y)) {
            continue;
        }
        if (++read > limit) {
            return false;
        }
        if (!y.at_ || (x.at_ && x->first < y->first)) {
            visit(x->first, &x->second, nullptr);
            ++x;
        } else if (!x.at_ || y->first < x->first) {
            visit(y->first, nullptr, &y->second);
            ++y;
        } else {
            if (x->second != y->second) {
                visit(x->first, &x->second, &y->second);
            }
            ++x;
            ++y;
        }
    }
    return true;
}

bool operator==(const KEPortValues& a, const KEPortValues& b) {
    return KEPortValues::sameEntries(a, b, [](const KEValueRef& x, const KEValueRef& y) { return x == y; });
}

bool KEPortValues::isEqual(const KEPortValues& a, const KEPortValues& b) {
    return sameEntries(a, b, [](const KEValueRef& x, const KEValueRef& y) { return KEValue::isEqual(x, y); });
}
