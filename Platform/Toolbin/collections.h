// Collection helpers the editor's code is written with: filtering and mapping a list into a new one, and
// picking the next element that passes a test, forwards or backwards from a given one, with wrap-around.

#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace kelvo::toolbin {

// The elements for which `test` answers true, in their order.
template <class T, class Test> std::vector<T> filter(const std::vector<T>& elements, Test test) {
    std::vector<T> kept;
    for (const T& element : elements) {
        if (test(element)) {
            kept.push_back(element);
        }
    }
    return kept;
}

namespace detail {
template <class> inline constexpr bool kIsOptional = false;
template <class U> inline constexpr bool kIsOptional<std::optional<U>> = true;
} // namespace detail

// `transform`'s result for each element, in order. When `transform` returns a std::optional, elements for
// which it gives nothing are left out and the list holds the values.
template <class T, class Transform> auto map(const std::vector<T>& elements, Transform transform) {
    using Result = std::invoke_result_t<Transform&, const T&>;
    if constexpr (detail::kIsOptional<Result>) {
        std::vector<typename Result::value_type> mapped;
        for (const T& element : elements) {
            if (Result result = transform(element)) {
                mapped.push_back(std::move(*result));
            }
        }
        return mapped;
    } else {
        std::vector<Result> mapped;
        mapped.reserve(elements.size());
        for (const T& element : elements) {
            mapped.push_back(transform(element));
        }
        return mapped;
    }
}

// The first element that passes `test`, searched from the one next to `relativeTo` (compared with ==)
// in the given direction; with `wrapping`, the search goes on round the ends and comes back to
// `relativeTo` itself last. Without `relativeTo` (null, or not among the elements) the search starts at the
// first element going forwards and at the last going backwards. Null when no element passes.
template <class T, class Test>
const T* firstObjectPassingTest(const std::vector<T>& elements, Test test, const T* relativeTo, bool forward,
                                bool wrapping) {
    const std::size_t count = elements.size();
    std::optional<std::size_t> from;
    if (relativeTo != nullptr) {
        for (std::size_t i = 0; i < count; ++i) {
            if (elements[i] == *relativeTo) {
                from = i;
                break;
            }
        }
    }
    // Steps taken from the start position; the start itself is `from`, or one before the first element.
    const std::size_t steps = from ? (wrapping ? count : (forward ? count - 1 - *from : *from)) : count;
    for (std::size_t step = 1; step <= steps; ++step) {
        std::size_t index = 0;
        if (from) {
            index = forward ? (*from + step) % count : (*from + count - step) % count;
        } else {
            index = forward ? step - 1 : count - step;
        }
        if (test(elements[index])) {
            return &elements[index];
        }
    }
    return nullptr;
}

} // namespace kelvo::toolbin
