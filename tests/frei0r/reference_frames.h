// What `zedova apply` makes of RGBA frames saved as RGBA PNGs, and running the programs the
// tests compare it with.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace frei0r_test {

// One RGBA frame, width x height x 4 bytes, rows packed.
using Frame = std::string;

struct ApplyValues {
    int amount = 10;
    int ridges = 5;
    std::string mode = "pond";
    std::string interpolation = "bilinear";
    friend bool operator==(const ApplyValues&, const ApplyValues&) = default;
};

std::vector<Frame> splitFrames(const std::string& bytes, int width, int height);

// Frame i through `zedova apply` with values[i], each saved as an RGBA PNG in `folder`.
std::vector<Frame> appliedFrames(const std::filesystem::path& folder,
                                 const std::vector<Frame>& frames, int width, int height,
                                 const std::vector<ApplyValues>& values);

struct ProgramEnd {
    int status = -1; // the exit status, or 128 + the signal
    std::string errors;
};

// Runs `arguments` (the program looked up on PATH) with `environment` (NAME=VALUE) over this
// process's, stdin from /dev/null, stdout into `outputPath` ("": /dev/null).
ProgramEnd runProgram(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = {},
                      const std::string& outputPath = "");

std::string bytesOf(const std::filesystem::path& path);

// A fresh folder under /tmp, removed with what it holds when the object goes.
struct ScratchFolder {
    std::filesystem::path path;
    ScratchFolder();
    ~ScratchFolder();
};

} // namespace frei0r_test
