#pragma once
// What the core's calls give back: success, or the errno value of the
// failure. Both types are [[nodiscard]]: a caller that means to pass over a
// failure says so with Ignore() and a reason.

#include <optional>
#include <utility>

namespace core {

class [[nodiscard]] Result {
public:
    constexpr Result() = default;  // success
    constexpr explicit Result(int error) : error_(error) {}

    constexpr bool ok() const { return error_ == 0; }
    // The errno value; 0 on success.
    constexpr int error() const { return error_; }

    friend constexpr bool operator==(Result, Result) = default;

private:
    int error_ = 0;
};

// A value, or the failure that kept it from being made.
template <class T>
class [[nodiscard]] Outcome {
public:
    Outcome(T value) : value_(std::move(value)) {}
    // `failure` must not be ok().
    Outcome(Result failure) : failure_(failure) {}

    bool ok() const { return value_.has_value(); }
    Result result() const { return failure_; }

    T& value() & { return *value_; }
    const T& value() const& { return *value_; }
    T&& value() && { return std::move(*value_); }

private:
    std::optional<T> value_;
    Result failure_;
};

// Passes over a failure on purpose; `why` tells the reader the reason.
constexpr void Ignore(Result, const char* /*why*/) {}

}  // namespace core
