// Walking stored lines for a save, 64 bytes at a time, telling the few lines
// that a save rule may act on from the many it copies as they are. The text
// rules only look at a line that holds one of 'L' ("LAYER"), 'R' ("RAFT"),
// ';' or 'Z', and the tool rule at one that holds a 'T' ("T0", "T1"): an
// extrusion move holds none of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace pigmenta {

// One bit per byte of a 64-byte block: bit i stands for byte i.
struct RuleMasks {
    std::uint64_t nl = 0;    // '\n'
    std::uint64_t text = 0;  // 'L', 'R', ';' or 'Z'
    std::uint64_t tool = 0;  // 'T'
};

// The masks of the block at `p`, of which `available` bytes (1 to 64) exist.
inline RuleMasks ruleMasks(const char* p, std::size_t available) {
    RuleMasks b;
    for (std::size_t i = 0; i < available; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        switch (p[i]) {
            case '\n': b.nl |= bit; break;
            case 'L':
            case 'R':
            case ';':
            case 'Z': b.text |= bit; break;
            case 'T': b.tool |= bit; break;
            default: break;
        }
    }
    return b;
}

// Fills out[0, count) with the masks of the `count` whole blocks from `p`.
using RuleMaskRoutine = void (*)(const char* p, std::size_t count, RuleMasks* out);

struct NamedRuleMaskRoutine {
    const char* name;
    RuleMaskRoutine routine;
};

// Every routine this processor runs, fastest first; all give the same masks.
// The last, "portable", uses only what every build targets.
const std::vector<NamedRuleMaskRoutine>& ruleMaskRoutines();

// The first of ruleMaskRoutines().
RuleMaskRoutine fastestRuleMasks();

// The '\n's of `nl` whose lines hold a byte of `bytes`, in a block whose
// first line holds one before the block if `carry` is 1; `carry` becomes 1
// when the line running into the next block holds one. Adding a line's bits
// of `bytes` to its run of ones in ~nl carries into the '\n' that ends it (a
// byte of `bytes` is never a '\n'), and no further: the line from the block
// before starts at bit 0, so its state comes in as a carry there.
inline std::uint64_t endsHolding(std::uint64_t nl, std::uint64_t bytes, std::uint64_t& carry) {
    std::uint64_t sum;
    const bool out1 = __builtin_add_overflow(~nl, bytes, &sum);
    const bool out2 = __builtin_add_overflow(sum, carry, &sum);
    carry = static_cast<std::uint64_t>(out1 || out2);
    return sum & nl;
}

// Calls visit(line, text, tool) for every line of text[0, size), in order,
// with `line` without its '\n', `text` true when it holds a byte the text
// rules look for and `tool` when it holds a 'T'. The text must end with '\n'.
template <class Visit>
void forEachRuleLine(const char* text, std::size_t size, Visit&& visit,
                     RuleMaskRoutine masks = fastestRuleMasks()) {
    // Masks for 4 KB of text at a time stay in the first-level cache until
    // the lines use them.
    constexpr std::size_t kRun = 64;
    RuleMasks run[kRun];
    std::size_t lineStart = 0;
    std::uint64_t textCarry = 0, toolCarry = 0;
    for (std::size_t base = 0; base < size;) {
        std::size_t count = (size - base) / 64;
        if (count > kRun) count = kRun;
        if (count) {
            masks(text + base, count, run);
        } else {
            run[0] = ruleMasks(text + base, size - base);
            count = 1;
        }
        for (std::size_t i = 0; i < count; ++i, base += 64) {
            const RuleMasks& b = run[i];
            const std::uint64_t textEnds = endsHolding(b.nl, b.text, textCarry);
            const std::uint64_t toolEnds = endsHolding(b.nl, b.tool, toolCarry);
            for (std::uint64_t newlines = b.nl; newlines; newlines &= newlines - 1) {
                const std::uint64_t bit = newlines & (0 - newlines);
                const std::size_t end = base + static_cast<std::size_t>(__builtin_ctzll(newlines));
                visit(std::string_view(text + lineStart, end - lineStart), (textEnds & bit) != 0,
                      (toolEnds & bit) != 0);
                lineStart = end + 1;
            }
        }
    }
}

}  // namespace pigmenta
