// Memoization: reusing what the last pass built and laid out when its inputs have not changed.
//
// A screen opens a QWComponentMemoizer around its build, layout and mount, seeded with the state that the
// previous pass's memoizer left (nextMemoizerState), and keeps that state for the next pass. While it is
// open:
//
// - QWMemoize(key, factory) answers the component that the previous pass made with an equal key (keys are
//   compared member by member with ==, and only with keys of the same type made for components of the
//   same class), and otherwise calls the factory. A component is handed out once per pass. The scopes the
//   factory opened come along with a reused component, keeping their state and controllers; when one of
//   them has a state update waiting, the factory runs again instead, so the update is seen.
// - a component that answers true to shouldMemoizeLayout gets the layout it had in the previous pass for
//   an equal range and parent size, without being laid out again.
//
// Without an open memoizer both simply build and lay out. Memoizers nest; the innermost one is used.
//
// QWIntegerArrayHash hashes a list of unsigned 64-bit integers into one (the same list gives the same hash
// in every process).

#pragma once

#include "Quiltwork/component_layout.h"
#include "Quiltwork/geometry.h"
#include "Quiltwork/size_range.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <tuple>
#include <typeindex>
#include <utility>

namespace kelvo::quiltwork {

class QWComponentMemoizerState;
using QWComponentMemoizerStateRef = std::shared_ptr<const QWComponentMemoizerState>;

class QWComponentMemoizer {
  public:
    // `previous` may be null (nothing to reuse).
    explicit QWComponentMemoizer(QWComponentMemoizerStateRef previous);
    ~QWComponentMemoizer();
    QWComponentMemoizer(const QWComponentMemoizer&) = delete;
    QWComponentMemoizer& operator=(const QWComponentMemoizer&) = delete;

    // What this memoizer built and laid out so far, for the next pass.
    QWComponentMemoizerStateRef nextMemoizerState() const;

  private:
    friend struct QWComponentMemoizerAccess;
    QWComponentMemoizerStateRef previous_;
    std::shared_ptr<QWComponentMemoizerState> next_;
    QWComponentMemoizer* outer_;
};

std::uint64_t QWIntegerArrayHash(std::span<const std::uint64_t> values);
inline std::uint64_t QWIntegerArrayHash(std::initializer_list<std::uint64_t> values) {
    return QWIntegerArrayHash(std::span<const std::uint64_t>(values.begin(), values.size()));
}

namespace detail {

class MemoKey {
  public:
    MemoKey(std::type_index type, std::size_t hash) : type_(type), hash_(hash) {}
    virtual ~MemoKey();
    virtual bool equals(const MemoKey& other) const = 0;

    std::type_index type() const { return type_; }
    std::size_t hash() const { return hash_; }

  private:
    std::type_index type_;
    std::size_t hash_;
};

template <class T> std::size_t memoHashOne(const T& value) {
    if constexpr (requires { std::hash<T>{}(value); }) {
        return std::hash<T>{}(value);
    } else {
        return 0;
    }
}

inline std::size_t memoHashCombine(std::size_t hash, std::size_t value) {
    return hash ^ (value + 0x9e3779b97f4a7c15ULL + (hash << 6) + (hash >> 2));
}

template <class T> std::size_t memoHash(const T& key) {
    return memoHashOne(key);
}
template <class... T> std::size_t memoHash(const std::tuple<T...>& key) {
    return std::apply(
        [](const auto&... members) {
            std::size_t hash = sizeof...(T);
            ((hash = memoHashCombine(hash, memoHashOne(members))), ...);
            return hash;
        },
        key);
}

// The key type and the component class together make the type of a key.
template <class Key, class Component> class TypedMemoKey final : public MemoKey {
  public:
    explicit TypedMemoKey(Key key)
        : MemoKey(typeid(TypedMemoKey), memoHash(key)), key_(std::move(key)) {}
    bool equals(const MemoKey& other) const override {
        return other.type() == type() && static_cast<const TypedMemoKey&>(other).key_ == key_;
    }

  private:
    Key key_;
};

bool memoizerIsOpen();
// The component made with an equal key in the previous pass, taken for this pass; null when there is none.
QWComponentRef takeMemoizedComponent(const std::shared_ptr<const MemoKey>& key);

// Records, while alive, the scopes opened at the current level of the build, and then stores the made
// component with them in the innermost memoizer.
class MemoRecording {
  public:
    MemoRecording();
    ~MemoRecording();
    MemoRecording(const MemoRecording&) = delete;
    MemoRecording& operator=(const MemoRecording&) = delete;

    void store(std::shared_ptr<const MemoKey> key, QWComponentRef component);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::optional<QWComponentLayout> memoizedLayout(const QWComponent& component, const QWSizeRange& range,
                                                QWSize parentSize);
void memoizeLayout(const QWComponent& component, const QWSizeRange& range, QWSize parentSize,
                   const QWComponentLayout& layout);

} // namespace detail

// The factory answers a std::shared_ptr<const C> for a component class C; so does QWMemoize.
template <class Key, class Factory> auto QWMemoize(Key key, Factory&& factory) -> decltype(factory()) {
    using Result = decltype(factory());
    using Component = typename Result::element_type;
    if (!detail::memoizerIsOpen()) {
        return factory();
    }
    auto memoKey = std::make_shared<const detail::TypedMemoKey<Key, std::remove_const_t<Component>>>(std::move(key));
    if (QWComponentRef found = detail::takeMemoizedComponent(memoKey)) {
        return std::static_pointer_cast<Component>(found);
    }
    detail::MemoRecording recording;
    Result made = std::forward<Factory>(factory)();
    recording.store(std::move(memoKey), made);
    return made;
}

} // namespace kelvo::quiltwork
