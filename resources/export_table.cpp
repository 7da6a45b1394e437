// The module's exports by ordinal.
#include "resources/module_resources.h"

#include "dialog/about_box.h"
#include "dialog/parameters_dialog.h"
#include "fixmath/fixmath.h"
#include "protocol/entry_point.h"
#include "protocol/library.h"
#include "slider/slider.h"

namespace zedova {

namespace {

// The table keeps every routine as a plain address; callers cast it back to its signature.
template <class F>
auto address(F* routine) {
    // A function pointer cast to another function pointer type and back gives the original
    // address, but a call through the wrong type is undefined, so the cast back has to come before
    // the call.
    return reinterpret_cast<void (*)()>(routine);
}

// Ordinals are written out by hand and run from 1 to 33 without a gap; a row's place in the array
// does not set its number. The array is const rather than constexpr because a reinterpret_cast
// cannot appear in a constant expression.
const win16::ModuleExport exports[] = {
    {1, "ENTRYPOINT1", address(&ENTRYPOINT1)},
    {2, "ABOUTDLGPROC", address(&ABOUTDLGPROC)},
    {3, "ZEDOVADLGPROC", address(&ZEDOVADLGPROC)},
    {4, "WEP", address(&WEP)},
    {5, "SLIDERWNDPROC", address(&SLIDERWNDPROC)},
    {6, "FRACSQRT", address(&FRACSQRT)},
    {7, "FIX2X", address(&FIX2X)},
    {8, "FRAC2FIX", address(&FRAC2FIX)},
    {9, "FIXATAN2", address(&FIXATAN2)},
    {10, "SHORTMUL", address(&SHORTMUL)},
    {11, "FIXMUL", address(&FIXMUL)},
    {12, "LONGHYPOT", address(&LONGHYPOT)},
    {13, "FRACMUL", address(&FRACMUL)},
    {14, "SHORTHYPOT", address(&SHORTHYPOT)},
    {15, "LONGSQRT", address(&LONGSQRT)},
    {16, "FIXRATIO", address(&FIXRATIO)},
    {17, "FIXSQRT", address(&FIXSQRT)},
    {18, "LONG2FIX", address(&LONG2FIX)},
    {19, "FIX2FRAC", address(&FIX2FRAC)},
    {20, "FRACSIN", address(&FRACSIN)},
    {21, "FRACCOS", address(&FRACCOS)},
    {22, "X2FRAC", address(&X2FRAC)},
    {23, "FIX2LONG", address(&FIX2LONG)},
    {24, "FIXROUND", address(&FIXROUND)},
    {25, "FIXDIV", address(&FIXDIV)},
    {26, "FRACDIV", address(&FRACDIV)},
    {27, "NUM2COMP", address(&NUM2COMP)},
    {28, "LONGMUL", address(&LONGMUL)},
    {29, "FRAC2X", address(&FRAC2X)},
    {30, "X2LONG", address(&X2LONG)},
    {31, "LONG2X", address(&LONG2X)},
    {32, "X2FIX", address(&X2FIX)},
    {33, "___EXPORTEDSTUB", address(&___EXPORTEDSTUB)},
};

} // namespace

// The span views a static array, so the pointer that WIN16_MODULE_IMAGE stores from it outlives
// the call; the count is narrowed to uint16_t there.
std::span<const win16::ModuleExport> moduleExports() {
    return exports;
}

} // namespace zedova
