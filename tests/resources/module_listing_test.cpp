// What the host reads from the module without calling the entry point: names, exports,
// the listing resources and the strings.
#include "tests/protocol/test_host.h"

#include "win16/kernel/memory.h"
#include "win16/kernel/modules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace zedova::testing {
namespace {

// Each test loads the module through its own TestHost and inspects it by way of the kernel's
// module, export, resource and string lookups, never running the entry point. The resource tests
// fetch raw bytes with listingResource, then check them field by field at fixed offsets and
// require the rest to be zero. They assert the size first, since the later checks index into the
// bytes.
TEST(ModuleListing, NamesAndDescription) {
    TestHost host;
    const win16::ModuleImage* image = win16::moduleImage(host.instance);
    ASSERT_NE(image, nullptr);
    EXPECT_STREQ(image->moduleName, "ZIZODAD7");
    EXPECT_STREQ(image->description, "Zedova Canvasora filter");
}

// Each export must be found by ordinal and by name, at the same address. Ordinals 2, 3 and 5 are
// not in the table, and an export missing from it would not fail the test.
TEST(ModuleListing, ExportsByOrdinalAndName) {
    TestHost host;
    const std::vector<std::pair<uint16_t, const char*>> exports = {
        {1, "ENTRYPOINT1"}, {4, "WEP"},         {6, "FRACSQRT"},
        {7, "FIX2X"},       {8, "FRAC2FIX"},    {9, "FIXATAN2"},
        {10, "SHORTMUL"},   {11, "FIXMUL"},     {12, "LONGHYPOT"},
        {13, "FRACMUL"},    {14, "SHORTHYPOT"}, {15, "LONGSQRT"},
        {16, "FIXRATIO"},   {17, "FIXSQRT"},    {18, "LONG2FIX"},
        {19, "FIX2FRAC"},   {20, "FRACSIN"},    {21, "FRACCOS"},
        {22, "X2FRAC"},     {23, "FIX2LONG"},   {24, "FIXROUND"},
        {25, "FIXDIV"},     {26, "FRACDIV"},    {27, "NUM2COMP"},
        {28, "LONGMUL"},    {29, "FRAC2X"},     {30, "X2LONG"},
        {31, "LONG2X"},     {32, "X2FIX"},      {33, "___EXPORTEDSTUB"},
    };
    for (const auto& [ordinal, name] : exports) {
        const win16::FARPROC byOrdinal = win16::GetProcAddress(host.instance, ordinal);
        EXPECT_NE(byOrdinal, nullptr) << name;
        EXPECT_EQ(byOrdinal, win16::GetProcAddress(host.instance, name)) << name;
    }
    // The uint16_t cast selects lookup by ordinal; entryPoint was looked up by name in the
    // TestHost constructor.
    EXPECT_EQ(reinterpret_cast<void*>(win16::GetProcAddress(host.instance, uint16_t(1))),
              reinterpret_cast<void*>(host.entryPoint));
    // The fixed-point routines are the ones the module itself runs: FIXMUL(1.5, 2.0) = 3.0.
    auto fixmul = reinterpret_cast<int32_t (*)(int32_t, int32_t)>(
        win16::GetProcAddress(host.instance, uint16_t(11)));
    // The values carry 16 fraction bits: 0x18000 is 1.5 * 65536. The raw product, 98304 * 131072,
    // exceeds 32 bits before it is scaled back to 0x30000, so this also shows that the routine
    // multiplies in a wider type.
    EXPECT_EQ(fixmul(0x18000, 0x20000), 0x30000);
    auto stub = reinterpret_cast<int16_t (*)()>(win16::GetProcAddress(host.instance, uint16_t(33)));
    EXPECT_EQ(stub(), 0);
}

// The bytes of resource `type` 1, loaded as the host does.
std::vector<uint8_t> listingResource(win16::HINSTANCE instance, const char* type) {
    // A missing resource gives an empty vector, which the callers' size assertion turns into a
    // failure.
    const win16::HRSRC found = win16::FindResource(instance, uint16_t(1), type);
    if (found == win16::HRSRC{})
        return {};
    const uint32_t size = win16::SizeofResource(instance, found);
    const win16::HGLOBAL loaded = win16::LoadResource(instance, found);
    std::vector<uint8_t> bytes(size);
    // Copied out so that the bytes outlive FreeResource below.
    std::memcpy(bytes.data(), win16::resolveFar(win16::LockResource(loaded), size), size);
    win16::FreeResource(loaded);
    return bytes;
}

// Reads a signed word, low byte first: FF FF gives -1. An offset past the end throws through at().
int16_t word(const std::vector<uint8_t>& bytes, size_t offset) {
    return int16_t(bytes.at(offset) | bytes.at(offset + 1) << 8);
}

// Passes without checking anything when `from` is at or past the end, so the size needs its own
// check.
void expectZerosFrom(const std::vector<uint8_t>& bytes, size_t from) {
    for (size_t i = from; i < bytes.size(); ++i)
        EXPECT_EQ(bytes[i], 0) << "byte " << i;
}

TEST(ModuleListing, CategoryResource) {
    TestHost host;
    const std::vector<uint8_t> pimi = listingResource(host.instance, "PIMI");
    ASSERT_EQ(pimi.size(), 64u);
    EXPECT_EQ(word(pimi, 0), 3);
    // The explicit length of 8 makes the comparison include the terminating NUL, which a plain C
    // string comparison would not check. The field fills bytes 2 to 9, so the next word is at 10.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&pimi[2]), 8), std::string("Distort\0", 8));
    EXPECT_EQ(word(pimi, 10), 4);
    EXPECT_EQ(word(pimi, 12), 0);
    EXPECT_EQ(word(pimi, 14), 0);
    EXPECT_EQ(word(pimi, 16), 16);
    EXPECT_EQ(word(pimi, 18), 0);
    EXPECT_EQ(word(pimi, 20), -1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&pimi[22]), 4), "    ");
    // The four spaces end at byte 25, leaving 38 bytes of padding.
    expectZerosFrom(pimi, 26);
}

TEST(ModuleListing, NameResource) {
    TestHost host;
    const std::vector<uint8_t> name = listingResource(host.instance, "_Q7FM");
    ASSERT_EQ(name.size(), 64u);
    EXPECT_EQ(word(name, 0), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&name[2]), 10),
              std::string("Zedova...\0", 10));
    // The nine characters and their NUL fill bytes 2 to 11.
    expectZerosFrom(name, 12);
}

TEST(ModuleListing, Strings) {
    TestHost host;
    char text[256];
    // The returned length leaves out the NUL.
    EXPECT_EQ(win16::LoadString(host.instance, 100, text, sizeof text), 6);
    EXPECT_STREQ(text, "Zedova");
    win16::LoadString(host.instance, 16008, text, sizeof text);
    // The literal is split after \x0D because a hex escape takes in every hex digit that follows,
    // and the C and a of the next word are hex digits.
    EXPECT_STREQ(text, "Sorry, this filter requires\x0D"
                       "Canvasora 2.5 specific features.");
}

} // namespace
} // namespace zedova::testing
