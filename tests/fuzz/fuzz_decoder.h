#pragma once

// The fuzz target's input, read from the front, turned into events played at the program:
//   8 bytes   the generator's seed (missing bytes count as zero)
//   then events, each an opcode byte (taken modulo 8) and its arguments:
//     0                 a click on the label
//     1  u16 u8         a key: any code 0 to 65535, with shift state (u8 & 7)
//     2  u8 u8          one of the program's own keys (u8 picks it), with shift state (u8 & 7)
//     3  i8             a menu id from -128 to 127 (the menu's own ids are 0 to 7)
//     4  i32            any menu id at all
//     5  u16 u16 u8 u8  the next save fails after that many bytes of its block (modulo the
//                       block's length + 1: all of it written, then the failure), naming a
//                       path of that many odd characters (modulo 4097) and a reason of that
//                       many (u8), both spun from the second u8
//     6  u16 u8 u24     the generator call that many calls from now answers a chosen value:
//                       u8 picks an edge value, or the u24 as a multiple of 2^-24
//     7  u8             the window is deactivated, terminated or closed (u8 % 3)
// Integers are little-endian. When the program ends, the next event starts it afresh over the
// same file, as a user starting it again would.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "tests/fuzz/fuzz_world.h"

namespace orvanel::fuzz {

class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}

    bool Empty() const { return position_ >= size_; }

    // Little-endian; bytes past the end read as zero.
    uint64_t Unsigned(int bytes) {
        uint64_t value = 0;
        for (int i = 0; i < bytes; ++i) {
            const uint64_t byte = position_ < size_ ? data_[position_] : 0;
            ++position_;
            value |= byte << (8 * i);
        }
        return value;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t position_ = 0;
};

// What the event is, as the harness sees it, for the checks that follow it.
enum class Kind { kOther, kDraw, kPrev, kSave, kSpin, kEnd };

// Reads the next event and plays it. Nothing, when it is a SPIN beyond the one an input may
// run: SPIN alone is two million generator calls, and inputs must stay quick.
std::optional<Kind> PlayEvent(Reader& input, Program& program, FuzzRandom& random, FuzzFile& file,
                              int& spins);

}  // namespace orvanel::fuzz
