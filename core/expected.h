// What a call that can fail returns: its value, or an Error saying what kind of failure it was
// and why, in words that name no host's flags or arguments.
#pragma once

#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace core {

enum class ErrorKind {
    usage,       // the request does not make sense as a whole (options that do not go together)
    value,       // a value outside its range, or a rectangle or mask that does not fit
    io,          // a file or device could not be read or written (`errnum` says why)
    damaged,     // a file was read but is not what it claims to be
    tooLarge,    // over a limit of the module, the platform or the process
    outOfMemory, // memory ran out, the module's or the host's
    fault,       // the module broke off: a protection fault, a bad request of it
    cancelled,   // the user or a signal stopped the run
};

// "value", "too-large": the kind's name in messages and data files.
const char* kindName(ErrorKind kind);

struct Error {
    ErrorKind kind = ErrorKind::fault;
    std::string message; // e.g. "must be a whole number from 1 to 20, got 0"
    int errnum = 0;      // errno for an io error, where there is one
    // What the message is about, for a host to name in its own words ("amount", "rect",
    // "mask"); "" when the message stands alone.
    std::string field;
};

// "amount must be ..." or the message alone: the host-neutral sentence.
std::string describe(const Error& error);

inline Error makeError(ErrorKind kind, std::string message, std::string field = "") {
    return Error{kind, std::move(message), 0, std::move(field)};
}

// An io error with its errno: the message is strerror's text for it ("No such file or
// directory") unless one is given.
Error ioError(int errnum, std::string message = "");

// A value of T, or the Error that stopped it.
template <typename T>
class [[nodiscard]] Expected {
  public:
    Expected(T value) : state(std::in_place_index<0>, std::move(value)) {}
    Expected(Error error) : state(std::in_place_index<1>, std::move(error)) {}

    bool ok() const { return state.index() == 0; }
    explicit operator bool() const { return ok(); }

    T& value() & {
        assert(ok() && "the value of a failed Expected");
        return std::get<0>(state);
    }
    const T& value() const& {
        assert(ok() && "the value of a failed Expected");
        return std::get<0>(state);
    }
    T&& value() && {
        assert(ok() && "the value of a failed Expected");
        return std::get<0>(std::move(state));
    }
    T* operator->() { return &value(); }
    const T* operator->() const { return &value(); }
    T& operator*() & { return value(); }
    const T& operator*() const& { return value(); }

    const Error& error() const {
        assert(!ok() && "the error of a successful Expected");
        return std::get<1>(state);
    }

  private:
    std::variant<T, Error> state;
};

// A call that gives nothing back but may fail.
template <>
class [[nodiscard]] Expected<void> {
  public:
    Expected() = default;
    Expected(Error error) : failure(std::move(error)), failed(true) {}

    bool ok() const { return !failed; }
    explicit operator bool() const { return ok(); }
    const Error& error() const {
        assert(failed && "the error of a successful Expected");
        return failure;
    }

  private:
    Error failure;
    bool failed = false;
};

} // namespace core
