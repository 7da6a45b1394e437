// Long-running check, outside the default test run: over every radicand below 2^32 the double
// root of SHORTHYPOT's wide path, the wide bit loop and the narrow word-pair loop all give
// exactly floor(sqrt(n)). Usage: fixmath_exhaustive [threads]
#include "fixmath/paths.h"

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

using namespace fixmath;

std::atomic<uint64_t> mismatches{0};
std::atomic<uint32_t> nextBlock{0};
constexpr uint32_t BLOCK_BITS = 20; // 4096 blocks of 2^20 radicands

void checkBlocks() {
    while (true) {
        uint32_t block = nextBlock.fetch_add(1);
        if (block >= (uint32_t(1) << (32 - BLOCK_BITS)))
            return;
        uint64_t first = uint64_t(block) << BLOCK_BITS;
        // The block's first root found independently, by stepping from a long double estimate.
        uint64_t root = uint64_t(std::sqrt((long double)first));
        while (root * root > first)
            --root;
        while ((root + 1) * (root + 1) <= first)
            ++root;
        for (uint64_t n = first; n < first + (uint64_t(1) << BLOCK_BITS); ++n) {
            if ((root + 1) * (root + 1) <= n)
                ++root; // floor(sqrt(n)) advances by at most one per step
            uint32_t doubleRoot = wide::squareRoot32(uint32_t(n));
            uint32_t bitLoop = wide::squareRoot64(n);
            uint32_t narrowLoop = narrow::squareRoot64(std::bit_cast<words::QuadWord>(n));
            if (doubleRoot != root || bitLoop != root || narrowLoop != root) {
                if (mismatches.fetch_add(1) < 20)
                    std::printf("n 0x%08llX: exact 0x%llX, double 0x%X, wide loop 0x%X, narrow "
                                "loop 0x%X\n",
                                (unsigned long long)n, (unsigned long long)root, doubleRoot,
                                bitLoop, narrowLoop);
            }
        }
        if ((block & 255) == 255)
            std::fprintf(stderr, "%u/16 done\n", (block + 1) >> 8);
    }
}

} // namespace

int main(int argc, char** argv) {
    unsigned threads =
        argc > 1 ? unsigned(std::atoi(argv[1])) : std::thread::hardware_concurrency();
    if (threads == 0)
        threads = 1;
    std::vector<std::thread> workers;
    for (unsigned i = 0; i < threads; ++i)
        workers.emplace_back(checkBlocks);
    for (std::thread& worker : workers)
        worker.join();
    uint64_t count = mismatches.load();
    std::printf("%s: %llu mismatches over 2^32 radicands\n", count == 0 ? "PASS" : "FAIL",
                (unsigned long long)count);
    return count == 0 ? 0 : 1;
}
