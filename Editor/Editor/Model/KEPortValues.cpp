#include "Model/KEPortValues.h"

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace {

// A chunk is made with this many entries and split when a change makes it larger than twice that: a
// change copies one chunk and the list of chunks, about the square root of a large document's entries.
constexpr std::size_t kChunkFill = 128;
constexpr std::size_t kChunkMax = 2 * kChunkFill;
// A chunk left smaller than this by removals is joined with the next one when it is rebuilt.
constexpr std::size_t kChunkMin = kChunkFill / 4;

} // namespace

struct KEPortValues::Directory {
    using Chunk = std::vector<value_type>;
    // Never empty, in port order; a directory holds at least one.
    std::vector<std::shared_ptr<const Chunk>> chunks;
    // The first port of each chunk, searched without touching the chunks.
    std::vector<std::uint64_t> firstPorts;
    std::size_t size = 0;

    static std::shared_ptr<const Directory> made(std::vector<std::shared_ptr<const Chunk>> chunks) {
        if (chunks.empty()) {
            return nullptr;
        }
        auto directory = std::make_shared<Directory>();
        directory->firstPorts.reserve(chunks.size());
        for (const std::shared_ptr<const Chunk>& chunk : chunks) {
            directory->firstPorts.push_back(chunk->front().first);
            directory->size += chunk->size();
        }
        directory->chunks = std::move(chunks);
        return directory;
    }
};

namespace {

using Chunk = std::vector<KEPortValues::value_type>;

// Moves `entries` into chunks of at most kChunkMax, as even as may be, appended to `chunks`.
void appendChunks(std::vector<std::shared_ptr<const Chunk>>& chunks, std::vector<KEPortValues::value_type>& entries) {
    if (entries.empty()) {
        return;
    }
    const std::size_t pieces = entries.size() <= kChunkMax ? 1 : (entries.size() + kChunkFill - 1) / kChunkFill;
    std::size_t from = 0;
    for (std::size_t piece = 0; piece < pieces; ++piece) {
        const std::size_t to = entries.size() * (piece + 1) / pieces;
        auto chunk = std::make_shared<Chunk>();
        chunk->reserve(to - from);
        for (std::size_t i = from; i < to; ++i) {
            chunk->emplace_back(entries[i].first, std::move(entries[i].second));
        }
        chunks.push_back(std::move(chunk));
        from = to;
    }
    entries.clear();
}

} // namespace

KEPortValues::KEPortValues(const KEValuesMap& values) {
    std::vector<std::shared_ptr<const Chunk>> chunks;
    chunks.reserve((values.size() + kChunkFill - 1) / kChunkFill);
    auto chunk = std::make_shared<Chunk>();
    for (const auto& entry : values) {
        if (chunk->size() == kChunkFill) {
            chunks.push_back(std::move(chunk));
            chunk = std::make_shared<Chunk>();
        }
        if (chunk->empty()) {
            chunk->reserve(std::min(kChunkFill, values.size()));
        }
        chunk->push_back(entry);
    }
    if (!chunk->empty()) {
        chunks.push_back(std::move(chunk));
    }
    directory_ = Directory::made(std::move(chunks));
}

const KEPortValues::value_type& KEPortValues::const_iterator::operator*() const {
    return (*directory_->chunks[chunk_])[entry_];
}

KEPortValues::const_iterator& KEPortValues::const_iterator::operator++() {
    if (++entry_ == directory_->chunks[chunk_]->size()) {
        ++chunk_;
        entry_ = 0;
    }
    return *this;
}

KEPortValues::const_iterator& KEPortValues::const_iterator::operator--() {
    if (entry_ == 0) {
        --chunk_;
        entry_ = directory_->chunks[chunk_]->size() - 1;
    } else {
        --entry_;
    }
    return *this;
}

KEPortValues::const_iterator KEPortValues::end() const {
    return {directory_.get(), directory_ ? directory_->chunks.size() : 0, 0};
}

KEPortValues::size_type KEPortValues::size() const {
    return directory_ ? directory_->size : 0;
}

KEPortValues::const_iterator KEPortValues::find(std::uint64_t port) const {
    if (!directory_) {
        return end();
    }
    const std::vector<std::uint64_t>& firsts = directory_->firstPorts;
    const auto after = std::upper_bound(firsts.begin(), firsts.end(), port);
    if (after == firsts.begin()) {
        return end();
    }
    const std::size_t chunk = static_cast<std::size_t>(after - firsts.begin()) - 1;
    const Chunk& entries = *directory_->chunks[chunk];
    const auto found = std::lower_bound(entries.begin(), entries.end(), port,
                                        [](const value_type& entry, std::uint64_t key) { return entry.first < key; });
    if (found == entries.end() || found->first != port) {
        return end();
    }
    return {directory_.get(), chunk, static_cast<std::size_t>(found - entries.begin())};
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

    static const std::vector<std::shared_ptr<const Chunk>> kNoChunks;
    const std::vector<std::shared_ptr<const Chunk>>& chunks = directory_ ? directory_->chunks : kNoChunks;
    std::vector<std::shared_ptr<const Chunk>> result;
    result.reserve(chunks.size() + 1);
    // Entries of the chunks being rebuilt, not yet cut into chunks.
    std::vector<value_type> pending;
    std::size_t change = 0;
    const auto takeChange = [&] {
        if (!changes[change].remove) {
            pending.emplace_back(changes[change].port, std::move(changes[change].value));
        }
        ++change;
    };
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        // A chunk takes the changes of ports below the next chunk's first; the first chunk those below its
        // own first as well, the last all that are left.
        const std::uint64_t limit =
            i + 1 < chunks.size() ? chunks[i + 1]->front().first : std::numeric_limits<std::uint64_t>::max();
        const bool isLast = i + 1 == chunks.size();
        const auto inChunk = [&] { return change < changes.size() && (isLast || changes[change].port < limit); };
        const Chunk& entries = *chunks[i];
        if (!inChunk()) {
            if (pending.empty()) {
                result.push_back(chunks[i]);
                continue;
            }
            // What a removal left too small joins this chunk.
            if (pending.size() >= kChunkMin) {
                appendChunks(result, pending);
                result.push_back(chunks[i]);
                continue;
            }
        }
        auto entry = entries.begin();
        while (entry != entries.end() || inChunk()) {
            if (inChunk() && (entry == entries.end() || changes[change].port <= entry->first)) {
                if (entry != entries.end() && entry->first == changes[change].port) {
                    ++entry;
                }
                takeChange();
            } else {
                pending.push_back(*entry);
                ++entry;
            }
        }
        if (pending.size() >= kChunkMin) {
            appendChunks(result, pending);
        }
    }
    while (change < changes.size()) {
        takeChange();
    }
    appendChunks(result, pending);
    return KEPortValues(Directory::made(std::move(result)));
}

KEValuesMap KEPortValues::toMap() const {
    KEValuesMap map;
    for (const value_type& entry : *this) {
        map.emplace_hint(map.end(), entry);
    }
    return map;
}

template <class Equal> bool KEPortValues::sameEntries(const KEPortValues& a, const KEPortValues& b, Equal equal) {
    if (a.directory_ == b.directory_) {
        return true;
    }
    if (a.size() != b.size()) {
        return false;
    }
    if (a.empty()) {
        return true;
    }
    const auto& left = a.directory_->chunks;
    const auto& right = b.directory_->chunks;
    std::size_t i = 0, p = 0, j = 0, q = 0;
    while (i < left.size()) {
        if (p == 0 && q == 0 && left[i] == right[j]) {
            ++i;
            ++j;
            continue;
        }
        const value_type& x = (*left[i])[p];
        const value_type& y = (*right[j])[q];
        if (x.first != y.first || !equal(x.second, y.second)) {
            return false;
        }
        if (++p == left[i]->size()) {
            ++i;
            p = 0;
        }
        if (++q == right[j]->size()) {
            ++j;
            q = 0;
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
