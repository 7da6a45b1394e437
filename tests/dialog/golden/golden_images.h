// Golden images of the dialog tests: surfaces compared by digest with a checked-in list.
#pragma once

#include "win16/gdi/surface.h"

#include <string>

namespace zedova::testing {

// FNV-1a over the size and the pixels, independent of any image encoder.
uint64_t surfaceDigest(const win16::Surface& surface);

// Compares the digest with the one listed under `name` in tests/dialog/golden/golden.txt. On
// a mismatch (or with ZEDOVA_UPDATE_GOLDEN set) writes build/tests/golden/dialog-NAME.png and
// a four-times enlargement for review, and prints the line to list.
void expectGolden(const std::string& name, const win16::Surface& surface);

} // namespace zedova::testing
