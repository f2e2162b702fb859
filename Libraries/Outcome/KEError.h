// KEError: what failed, for the user and for the code that decides what to do next. One form serves every
// editor-side library: a domain that says whose code it is ("com.ov.lattix.document" for documents,
// "posix" for the file system, "libzip", "json"), a code that is meaningful within the domain, and the
// failure reason shown to the user (empty where a code says everything).
//
// KEResult<T> is the outcome of an operation that can fail: its value or its error, never both. Callers
// must look at it; there is no bool-and-out-parameter form.

#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <variant>

struct KEError {
    std::string domain;
    std::int64_t code = 0;
    std::string message;
    std::string recoverySuggestion;

    bool operator==(const KEError&) const = default;
};

inline constexpr const char* KEPosixErrorDomain = "posix";

// The error of a failed system call: `errorNumber` is errno; the message names what was being done to
// what, then the system's text ("Could not open \"/a/graph\": No such file or directory").
KEError KEPosixError(int errorNumber, const std::string& action);

template <class T> class [[nodiscard]] KEResult {
  public:
    KEResult(T value) : state_(std::in_place_index<0>, std::move(value)) {}
    KEResult(KEError error) : state_(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state_.index() == 0; }
    explicit operator bool() const { return ok(); }

    // Only on success.
    T& value() & { return std::get<0>(state_); }
    const T& value() const& { return std::get<0>(state_); }
    T&& value() && { return std::get<0>(std::move(state_)); }
    // Only on failure.
    const KEError& error() const { return std::get<1>(state_); }

  private:
    std::variant<T, KEError> state_;
};

template <> class [[nodiscard]] KEResult<void> {
  public:
    KEResult() = default;
    KEResult(KEError error) : error_(std::move(error)), failed_(true) {}

    static KEResult success() { return {}; }

    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    // Only on failure.
    const KEError& error() const { return error_; }

  private:
    KEError error_;
    bool failed_ = false;
};
