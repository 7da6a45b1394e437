// Golden images for the tests: pixel digests, the checked-in digest lists and reviewed
// pictures, PNGs read back.
#pragma once

#include "win16/gdi/surface.h"

#include <map>
#include <string>

namespace zedova::testing {

// FNV-1a 64 over the width, the height and the 0x00RRGGBB pixels, each word low byte first
// (independent of any image encoder), as 16 hex digits.
std::string pixelDigest(const win16::Surface& surface);

// A checked-in list of "name digest" lines ('#' lines are notes): the digest of each name. The
// list of a test folder is its golden/digests.txt, the reviewed picture of each name NAME.png
// beside it.
std::map<std::string, std::string> readDigestList(const std::string& path);

// An 8-bit PNG read back as 0x00RRGGBB pixels; an empty surface when it cannot be read.
win16::Surface readPng(const std::string& path);

// Where a set of golden surfaces is listed, and how a mismatch is written for review.
struct GoldenList {
    std::string path;        // the checked-in list
    std::string imagePrefix; // of the images written into build/tests/golden/
    int enlargement = 1;     // of the second image written, pixels a pixel
};

// Where the reviewed picture of `name` lies: NAME.png beside the list.
std::string reviewedPicture(const GoldenList& list, const std::string& name);

// Compares the surface's digest with the one listed under `name`, and checks that the reviewed
// picture is in the tree and is the one listed. On a mismatch (or with ZEDOVA_UPDATE_GOLDEN set)
// writes build/tests/golden/PREFIXNAME.png, its enlargement PREFIXNAME-xN.png and the
// enlarged difference from the reviewed picture PREFIXNAME-diff-xN.png, and prints the line to
// list.
void expectGolden(const GoldenList& list, const std::string& name, const win16::Surface& surface);

} // namespace zedova::testing
