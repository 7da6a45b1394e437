// Images through stdin and stdout, by way of temporary files the cancel signals know about.
#include "cli/standard_streams.h"

#include "core/cancel_signals.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace canvas {

namespace {

std::string temporaryFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder && folder[0] == '/' ? folder : "/tmp";
}

// Everything from `from` onto `to`; "" or the reason.
std::string copyAll(int from, int to) {
    char buffer[1 << 16];
    for (;;) {
        ssize_t got = read(from, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            return std::strerror(errno);
        }
        if (got == 0) {
            return "";
        }
        for (ssize_t sent = 0; sent < got;) {
            ssize_t wrote = write(to, buffer + sent, size_t(got - sent));
            if (wrote < 0 && errno == EINTR) {
                continue;
            }
            if (wrote < 0) {
                return std::strerror(errno);
            }
            sent += wrote;
        }
    }
}

} // namespace

StdinCopy::~StdinCopy() {
    if (!path_.empty()) {
        HeldCancelSignals held;
        unlink(path_.c_str());
        forgetTemporary();
    }
}

std::string StdinCopy::take() {
    if (isatty(STDIN_FILENO)) {
        return "stdin is a terminal; pipe an image in, or name a file";
    }
    std::string path = temporaryFolder() + "/zedova-stdin-XXXXXX";
    int descriptor;
    {
        HeldCancelSignals held; // made and registered as one step
        descriptor = mkstemp(path.data());
        if (descriptor < 0) {
            return temporaryFolder() + ": " + std::strerror(errno);
        }
        registerTemporary(path.c_str());
        path_ = path;
    }
    std::string error = copyAll(STDIN_FILENO, descriptor);
    if (close(descriptor) != 0 && error.empty()) {
        error = std::strerror(errno);
    }
    return error;
}

std::string writeImageToStdout(const Image& image, FileFormat format) {
    if (isatty(STDOUT_FILENO)) {
        return "stdout is a terminal; redirect it, or name a file";
    }
    const char* extension = format == FileFormat::png    ? ".png"
                            : format == FileFormat::jpeg ? ".jpg"
                                                         : ".tif";
    std::string path = temporaryFolder() + "/zedova-stdout-XXXXXX" + extension;
    int descriptor;
    {
        // The file lives from its making to its removal with the signals waiting, so none is
        // left; a cancel during the encoding ends the run as the hold ends.
        HeldCancelSignals held;
        descriptor = mkstemps(path.data(), int(std::strlen(extension)));
        if (descriptor < 0) {
            return temporaryFolder() + ": " + std::strerror(errno);
        }
        close(descriptor);
        std::string error = writeImage(path, image);
        descriptor = error.empty() ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
        if (error.empty() && descriptor < 0) {
            error = std::strerror(errno);
        }
        unlink(path.c_str());
        if (!error.empty()) {
            return error;
        }
    }
    std::string error = copyAll(descriptor, STDOUT_FILENO);
    close(descriptor);
    return error;
}

FileFormat formatNamed(const std::string& name) {
    return name == "png"    ? FileFormat::png
           : name == "jpeg" ? FileFormat::jpeg
           : name == "tiff" ? FileFormat::tiff
                            : FileFormat::unknown;
}

} // namespace canvas
