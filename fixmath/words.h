// The 16-bit machine operations of the narrow path: word multiply and divide, carries, shifts.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace fixmath::words {

static_assert(std::endian::native == std::endian::little, "words are laid out little-endian");

// Two words as a register pair holds them (high:low).
struct WordPair {
    uint16_t high;
    uint16_t low;
};

// Four words of a 64-bit value in memory order, lowest word first.
using QuadWord = std::array<uint16_t, 4>;

inline uint16_t highWord(uint32_t value) {
    return uint16_t(value >> 16);
}
inline uint16_t lowWord(uint32_t value) {
    return uint16_t(value);
}
inline uint32_t joinWords(uint16_t high, uint16_t low) {
    return uint32_t(high) << 16 | low;
}
inline WordPair splitLong(int32_t value) {
    return {highWord(uint32_t(value)), lowWord(uint32_t(value))};
}
inline int32_t joinLong(WordPair pair) {
    return int32_t(joinWords(pair.high, pair.low));
}

// Unsigned 16 x 16 -> 32-bit multiply (the product lands in a register pair).
inline WordPair multiplyWords(uint16_t a, uint16_t b) {
    uint32_t product = uint32_t(a) * b;
    return {highWord(product), lowWord(product)};
}

struct WordQuotient {
    uint16_t quotient;
    uint16_t remainder;
};

// Unsigned 32 / 16 -> 16-bit divide. The caller guarantees high < divisor, so that the quotient
// fits a word (the instruction would trap otherwise).
inline WordQuotient divideWords(uint16_t high, uint16_t low, uint16_t divisor) {
    uint32_t dividend = joinWords(high, low);
    return {uint16_t(dividend / divisor), uint16_t(dividend % divisor)};
}

// Add with carry: carry is 0 or 1 on entry and receives the carry out.
inline uint16_t addWithCarry(uint16_t a, uint16_t b, unsigned& carry) {
    unsigned sum = unsigned(a) + b + carry;
    carry = sum >> 16;
    return uint16_t(sum);
}

// Subtract with borrow: borrow is 0 or 1 on entry and receives the borrow out.
inline uint16_t subtractWithBorrow(uint16_t a, uint16_t b, unsigned& borrow) {
    unsigned difference = unsigned(a) - b - borrow;
    borrow = (difference >> 16) & 1;
    return uint16_t(difference);
}

// Shift left by one bit through the carry: the old top bit comes back in carry.
inline uint16_t rotateLeftThroughCarry(uint16_t word, unsigned& carry) {
    unsigned out = word >> 15;
    word = uint16_t(word << 1 | carry);
    carry = out;
    return word;
}

// Shift right by one bit through the carry: the old bottom bit comes back in carry.
inline uint16_t rotateRightThroughCarry(uint16_t word, unsigned& carry) {
    unsigned out = word & 1;
    word = uint16_t(word >> 1 | carry << 15);
    carry = out;
    return word;
}

inline WordPair addPairs(WordPair a, WordPair b, unsigned& carry) {
    carry = 0;
    uint16_t low = addWithCarry(a.low, b.low, carry);
    uint16_t high = addWithCarry(a.high, b.high, carry);
    return {high, low};
}

inline WordPair subtractPairs(WordPair a, WordPair b, unsigned& borrow) {
    borrow = 0;
    uint16_t low = subtractWithBorrow(a.low, b.low, borrow);
    uint16_t high = subtractWithBorrow(a.high, b.high, borrow);
    return {high, low};
}

// Two's complement of a pair: NEG on the low word, then the borrow through the high word.
inline WordPair negatePair(WordPair pair) {
    unsigned borrow = 0;
    uint16_t low = subtractWithBorrow(0, pair.low, borrow);
    uint16_t high = subtractWithBorrow(0, pair.high, borrow);
    return {high, low};
}

// Unsigned comparison of two pairs, high words first.
inline bool pairBelow(WordPair a, WordPair b) {
    return a.high < b.high || (a.high == b.high && a.low < b.low);
}

inline bool pairIsZero(WordPair pair) {
    return (pair.high | pair.low) == 0;
}

// The magnitude of a signed pair as an unsigned pair (0x80000000 stays 0x80000000, that is 2^31).
inline WordPair magnitudePair(WordPair pair) {
    return (pair.high & 0x8000) != 0 ? negatePair(pair) : pair;
}

// Two's complement of four words, lowest first.
inline QuadWord negateQuad(QuadWord value) {
    unsigned borrow = 0;
    for (uint16_t& word : value)
        word = subtractWithBorrow(0, word, borrow);
    return value;
}

inline QuadWord shiftQuadLeftOne(QuadWord value) {
    unsigned carry = 0;
    for (uint16_t& word : value)
        word = rotateLeftThroughCarry(word, carry);
    return value;
}

inline QuadWord shiftQuadRightOne(QuadWord value) {
    unsigned carry = 0;
    for (int i = 3; i >= 0; --i)
        value[i] = rotateRightThroughCarry(value[i], carry);
    return value;
}

// Left shift of four words by a byte: each word takes its own low byte up and the next lower
// word's high byte in.
inline QuadWord shiftQuadLeftByte(QuadWord value) {
    for (int i = 3; i > 0; --i)
        value[i] = uint16_t(value[i] << 8 | value[i - 1] >> 8);
    value[0] = uint16_t(value[0] << 8);
    return value;
}

inline QuadWord shiftQuadRightByte(QuadWord value) {
    for (int i = 0; i < 3; ++i)
        value[i] = uint16_t(value[i] >> 8 | value[i + 1] << 8);
    value[3] = uint16_t(value[3] >> 8);
    return value;
}

// Left shift of four words by any count below 64: whole words, then a byte, then single bits.
inline QuadWord shiftQuadLeft(QuadWord value, int count) {
    while (count >= 16) {
        value = {0, value[0], value[1], value[2]};
        count -= 16;
    }
    if (count >= 8) {
        value = shiftQuadLeftByte(value);
        count -= 8;
    }
    for (; count > 0; --count)
        value = shiftQuadLeftOne(value);
    return value;
}

inline QuadWord shiftQuadRight(QuadWord value, int count) {
    while (count >= 16) {
        value = {value[1], value[2], value[3], 0};
        count -= 16;
    }
    if (count >= 8) {
        value = shiftQuadRightByte(value);
        count -= 8;
    }
    for (; count > 0; --count)
        value = shiftQuadRightOne(value);
    return value;
}

// The words of a double in memory order (word 3 holds the sign, exponent and top fraction bits).
inline QuadWord doubleWords(double value) {
    return std::bit_cast<QuadWord>(value);
}
inline double wordsDouble(QuadWord value) {
    return std::bit_cast<double>(value);
}

} // namespace fixmath::words
