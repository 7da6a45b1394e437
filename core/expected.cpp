// The names of the error kinds and the host-neutral sentence of an error.
#include "core/expected.h"

#include <cstring>

namespace core {

const char* kindName(ErrorKind kind) {
    switch (kind) {
    case ErrorKind::usage:
        return "usage";
    case ErrorKind::value:
        return "value";
    case ErrorKind::io:
        return "io";
    case ErrorKind::damaged:
        return "damaged";
    case ErrorKind::tooLarge:
        return "too-large";
    case ErrorKind::outOfMemory:
        return "out-of-memory";
    case ErrorKind::fault:
        return "fault";
    case ErrorKind::cancelled:
        return "cancelled";
    }
    // Reached only by a value outside the enumerators, as each case above returns; such a value is
    // named like a fault.
    return "fault";
}

Error ioError(int errnum, std::string message) {
    // The number is kept even when the caller gives its own message, so a host can still tell the
    // cause.
    return Error{ErrorKind::io, message.empty() ? std::strerror(errnum) : std::move(message),
                 errnum, ""};
}

std::string describe(const Error& error) {
    // The field becomes the subject of the sentence: "screenshot" and "goes with a script" give
    // "screenshot goes with a script".
    return error.field.empty() ? error.message : error.field + " " + error.message;
}

} // namespace core
