#include "Quiltwork/memoizer.h"

#include "Quiltwork/build_state.h"
#include "Quiltwork/component.h"

#include <cmath>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kelvo::quiltwork {

namespace {

struct ComponentEntry {
    std::shared_ptr<const detail::MemoKey> key;
    QWComponentRef component;
    detail::ScopeRecord scopes; // the scopes its factory opened, at the level it was made
};

bool sameDouble(double a, double b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

bool sameSize(QWSize a, QWSize b) {
    return sameDouble(a.width, b.width) && sameDouble(a.height, b.height);
}

struct LayoutKey {
    const QWComponent* component;
    QWSizeRange range;
    QWSize parentSize;

    bool operator==(const LayoutKey& other) const {
        return component == other.component && sameSize(range.min, other.range.min) &&
               sameSize(range.max, other.range.max) && sameSize(parentSize, other.parentSize);
    }
};

struct LayoutKeyHash {
    std::size_t operator()(const LayoutKey& key) const {
        // NaN parent dimensions all hash alike, as they compare equal here.
        const auto hashDouble = [](double value) { return std::isnan(value) ? 0 : std::hash<double>{}(value); };
        std::size_t hash = std::hash<const void*>{}(key.component);
        for (double value : {key.range.min.width, key.range.min.height, key.range.max.width, key.range.max.height,
                             key.parentSize.width, key.parentSize.height}) {
            hash = detail::memoHashCombine(hash, hashDouble(value));
        }
        return hash;
    }
};

thread_local QWComponentMemoizer* tCurrentMemoizer = nullptr;

} // namespace

class QWComponentMemoizerState {
  public:
    std::unordered_multimap<std::size_t, ComponentEntry> components;
    std::unordered_map<LayoutKey, QWComponentLayout, LayoutKeyHash> layouts;
    // Entries of the previous state handed out in this pass; only used on the state being filled.
    std::unordered_set<const ComponentEntry*> taken;
};

struct QWComponentMemoizerAccess {
    static const QWComponentMemoizerState* previous(const QWComponentMemoizer& memoizer) {
        return memoizer.previous_.get();
    }
    static QWComponentMemoizerState& next(QWComponentMemoizer& memoizer) { return *memoizer.next_; }
};

QWComponentMemoizer::QWComponentMemoizer(QWComponentMemoizerStateRef previous)
    : previous_(std::move(previous)), next_(std::make_shared<QWComponentMemoizerState>()),
      outer_(tCurrentMemoizer) {
    tCurrentMemoizer = this;
}

QWComponentMemoizer::~QWComponentMemoizer() {
    tCurrentMemoizer = outer_;
}

QWComponentMemoizerStateRef QWComponentMemoizer::nextMemoizerState() const {
    return next_;
}

std::uint64_t QWIntegerArrayHash(std::span<const std::uint64_t> values) {
    const auto mix = [](std::uint64_t x) {
        x ^= x >> 33;
        x *= 0xff51afd7ed558ccdULL;
        x ^= x >> 33;
        x *= 0xc4ceb9fe1a85ec53ULL;
        x ^= x >> 33;
        return x;
    };
    std::uint64_t hash = values.size();
    for (std::uint64_t value : values) {
        hash = mix(hash ^ (mix(value) + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2)));
    }
    return hash;
}

namespace detail {

MemoKey::~MemoKey() = default;

bool memoizerIsOpen() {
    return tCurrentMemoizer != nullptr;
}

QWComponentRef takeMemoizedComponent(const std::shared_ptr<const MemoKey>& key) {
    QWComponentMemoizer* memoizer = tCurrentMemoizer;
    const QWComponentMemoizerState* previous = memoizer ? QWComponentMemoizerAccess::previous(*memoizer) : nullptr;
    if (previous == nullptr) {
        return nullptr;
    }
    QWComponentMemoizerState& next = QWComponentMemoizerAccess::next(*memoizer);
    const auto [first, last] = previous->components.equal_range(key->hash());
    for (auto candidate = first; candidate != last; ++candidate) {
        const ComponentEntry& entry = candidate->second;
        if (next.taken.count(&entry) != 0 || !entry.key->equals(*key)) {
            continue;
        }
        BuildState* build = currentBuild();
        if (build != nullptr) {
            ScopeFrame& frame = *build->frames.back();
            for (const auto& [scopeKey, node] : entry.scopes) {
                if (node->hasPendingUpdates(*build->updates) || frame.next->children.count(scopeKey) != 0) {
                    return nullptr;
                }
            }
            for (const auto& [scopeKey, node] : entry.scopes) {
                frame.addChild(scopeKey, node);
            }
        }
        next.taken.insert(&entry);
        next.components.emplace(key->hash(), entry);
        return entry.component;
    }
    return nullptr;
}

struct MemoRecording::Impl {
    ScopeFrame* frame = nullptr;
    ScopeRecord scopes;
};

MemoRecording::MemoRecording() : impl_(std::make_unique<Impl>()) {
    if (BuildState* build = currentBuild()) {
        impl_->frame = build->frames.back();
        impl_->frame->recorders.push_back(&impl_->scopes);
    }
}

MemoRecording::~MemoRecording() {
    if (impl_->frame != nullptr) {
        std::vector<ScopeRecord*>& recorders = impl_->frame->recorders;
        std::erase(recorders, &impl_->scopes);
    }
}

void MemoRecording::store(std::shared_ptr<const MemoKey> key, QWComponentRef component) {
    QWComponentMemoizer* memoizer = tCurrentMemoizer;
    if (memoizer == nullptr || !component) {
        return;
    }
    const std::size_t hash = key->hash();
    QWComponentMemoizerAccess::next(*memoizer).components.emplace(
        hash, ComponentEntry{std::move(key), std::move(component), impl_->scopes});
}

std::optional<QWComponentLayout> memoizedLayout(const QWComponent& component, const QWSizeRange& range,
                                                QWSize parentSize) {
    QWComponentMemoizer* memoizer = tCurrentMemoizer;
    if (memoizer == nullptr) {
        return std::nullopt;
    }
    const LayoutKey key{&component, range, parentSize};
    QWComponentMemoizerState& next = QWComponentMemoizerAccess::next(*memoizer);
    if (const auto found = next.layouts.find(key); found != next.layouts.end()) {
        return found->second;
    }
    const QWComponentMemoizerState* previous = QWComponentMemoizerAccess::previous(*memoizer);
    if (previous == nullptr) {
        return std::nullopt;
    }
    const auto found = previous->layouts.find(key);
    if (found == previous->layouts.end()) {
        return std::nullopt;
    }
    next.layouts.emplace(key, found->second);
    return found->second;
}

void memoizeLayout(const QWComponent& component, const QWSizeRange& range, QWSize parentSize,
                   const QWComponentLayout& layout) {
    if (QWComponentMemoizer* memoizer = tCurrentMemoizer) {
        QWComponentMemoizerAccess::next(*memoizer).layouts.emplace(LayoutKey{&component, range, parentSize}, layout);
    }
}

} // namespace detail

} // namespace kelvo::quiltwork
