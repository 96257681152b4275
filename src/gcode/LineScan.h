// Cutting a G-code buffer into lines and finding, in the same pass, the marks
// the reader looks at: where each line ends, its first ';', the first X, Y
// and Z before that ';', and whether it holds "G0". The buffer is looked at
// 64 bytes at a time, so the cost hardly depends on how the lines fall.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pigmenta {

inline constexpr std::size_t kNoMark = static_cast<std::size_t>(-1);

// The marks of one line, as offsets from its first byte.
struct LineMarks {
    std::size_t length = 0;     // the line's length; its '\n' lies there
    std::size_t semi = kNoMark; // first ';'
    std::size_t x = kNoMark;    // first X, Y and Z before the first ';'
    std::size_t y = kNoMark;
    std::size_t z = kNoMark;
    bool g0 = false;            // "G0" anywhere in the line, comment included
};

// Where the input text[0, size) ends: at a DOS end mark, a byte 26 followed
// by nothing but bytes 26, CR and LF; otherwise at `size`. Any other byte 26
// is part of its line.
std::size_t inputEnd(const char* text, std::size_t size);

// Removes every CR from text[0, size) in place (a CR before a LF belongs to
// the line end, any other CR is dropped from its line) and returns the new size.
std::size_t removeCarriageReturns(char* text, std::size_t size);

// Ways of removing CRs this processor runs, fastest first (the first is the
// one removeCarriageReturns uses); all give the same result. The last,
// "portable", uses only what every build targets.
using CarriageReturnRemover = std::size_t (*)(char* text, std::size_t size);
struct NamedCarriageReturnRemover {
    const char* name;
    CarriageReturnRemover routine;
};
const std::vector<NamedCarriageReturnRemover>& carriageReturnRemovers();

// True when text[0, size) holds a CR or a byte 26: bytes that the reading
// of a file prepares (removeCarriageReturns, inputEnd) before its lines.
bool holdsBytesToPrepare(const char* text, std::size_t size);

// One bit per byte of a 64-byte block: bit i stands for byte i.
struct BlockMasks {
    std::uint64_t nl = 0, semi = 0, x = 0, y = 0, z = 0;
    std::uint64_t g0 = 0;  // a 'G' followed by '0' (the '0' may lie in the next block)
    std::uint64_t prepare = 0;  // a CR or a byte 26 (see holdsBytesToPrepare)
};

// The masks of the block at `p`, of which `available` bytes (at least 1) exist.
// The portable way: the "portable" routine, and the last block of an input.
[[gnu::always_inline]] inline BlockMasks blockMasks(const char* p, std::size_t available) {
    BlockMasks b;
#if defined(__SSE2__)
    // The byte after the block tells a 'G' in its last place.
    if (available > 64) {
        const __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
        const __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 32));
        const __m128i v3 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 48));
        const auto mask = [&](char c) {
            const __m128i k = _mm_set1_epi8(c);
            const auto part = [&](__m128i v) {
                return static_cast<std::uint64_t>(
                    static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, k))));
            };
            return part(v0) | part(v1) << 16 | part(v2) << 32 | part(v3) << 48;
        };
        b.nl = mask('\n');
        b.semi = mask(';');
        b.x = mask('X');
        b.y = mask('Y');
        b.z = mask('Z');
        b.g0 = mask('G') & ((mask('0') >> 1) | static_cast<std::uint64_t>(p[64] == '0') << 63);
        b.prepare = mask('\r') | mask('\x1a');
        return b;
    }
#endif
    const std::size_t n = available < 64 ? available : 64;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        switch (p[i]) {
            case '\n': b.nl |= bit; break;
            case ';': b.semi |= bit; break;
            case 'X': b.x |= bit; break;
            case 'Y': b.y |= bit; break;
            case 'Z': b.z |= bit; break;
            case 'G':
                if (i + 1 < available && p[i + 1] == '0') b.g0 |= bit;
                break;
            case '\r':
            case '\x1a':
                b.prepare |= bit;
                break;
            default: break;
        }
    }
    return b;
}

// Fills out[0, count) with the masks of the `count` whole blocks from `p`;
// p[64 * count] must exist too (it tells a 'G' in a block's last place).
using BlockMaskRoutine = void (*)(const char* p, std::size_t count, BlockMasks* out);

struct NamedBlockMaskRoutine {
    const char* name;
    BlockMaskRoutine routine;
};

// Every mask routine this processor runs, fastest first; all give the same
// masks. The first uses the widest vector instructions present (AVX-512,
// AVX2), the last only what every build targets.
const std::vector<NamedBlockMaskRoutine>& blockMaskRoutines();

// The first of blockMaskRoutines().
BlockMaskRoutine fastestBlockMasks();

// Where a scan of lines stands: the next block to look at, the start of the
// line being scanned and its marks so far.
struct LineScanState {
    std::size_t base = 0;
    std::size_t lineStart = 0;
    LineMarks marks;
    bool toPrepare = false;  // the bytes looked at so far hold a CR or a byte 26
};

// Calls visit(start, marks) for the lines of text[0, size) from where `state`
// stands, in order, where `start` is the offset of the line's first byte.
// Unless `last`, the text may still grow beyond `size`: only whole 64-byte
// blocks followed by at least one byte are looked at, and the scan stops in
// the middle of a line; the next call goes on from there. With `last` the
// text ends at `size` with '\n' and every line is visited. `masks` finds the
// marks of whole blocks.
template <class Visit>
void scanLines(const char* text, std::size_t size, bool last, LineScanState& state, Visit&& visit,
               BlockMaskRoutine masks = fastestBlockMasks()) {
    // Masks are made for a run of blocks at a time: 4 KB of text, and the
    // masks stay in the first-level cache until the lines use them.
    constexpr std::size_t kRun = 64;
    BlockMasks run[kRun];
    std::size_t lineStart = state.lineStart;
    LineMarks m = state.marks;
    std::size_t base = state.base;
    std::uint64_t toPrepare = 0;
    while (base < size) {
        std::size_t count = size - base > 64 ? (size - base - 1) / 64 : 0;
        if (count > kRun) count = kRun;
        if (count) {
            masks(text + base, count, run);
        } else if (last) {
            run[0] = blockMasks(text + base, size - base);
            count = 1;
        } else {
            break;
        }
        for (std::size_t i = 0; i < count; ++i, base += 64) {
            const BlockMasks& b = run[i];
            toPrepare |= b.prepare;
            std::uint64_t remaining = ~std::uint64_t{0};  // bytes of the block not yet seen
            for (;;) {
                const std::uint64_t newlines = b.nl & remaining;
                const std::uint64_t first = newlines & (0 - newlines);
                // The current line's bytes in this block, without its '\n'.
                const std::uint64_t segment = first ? (first - 1) & remaining : remaining;
                if (m.semi == kNoMark) {
                    const std::uint64_t s = b.semi & segment;
                    const std::uint64_t command = s ? ((s & (0 - s)) - 1) & segment : segment;
                    const std::uint64_t x = b.x & command, y = b.y & command, z = b.z & command;
                    if (x && m.x == kNoMark) m.x = base + __builtin_ctzll(x) - lineStart;
                    if (y && m.y == kNoMark) m.y = base + __builtin_ctzll(y) - lineStart;
                    if (z && m.z == kNoMark) m.z = base + __builtin_ctzll(z) - lineStart;
                    if (s) m.semi = base + __builtin_ctzll(s) - lineStart;
                }
                m.g0 = m.g0 || (b.g0 & segment) != 0;
                if (!first) break;
                const std::size_t end = base + __builtin_ctzll(first);
                m.length = end - lineStart;
                visit(lineStart, static_cast<const LineMarks&>(m));
                m = LineMarks{};
                lineStart = end + 1;
                remaining &= ~((first << 1) - 1);  // a '\n' in the last place leaves nothing
            }
        }
    }
    state.base = base;
    state.lineStart = lineStart;
    state.marks = m;
    state.toPrepare = state.toPrepare || toPrepare != 0;
}

// Calls visit(start, marks) for every line of text[0, size), in order, where
// `start` is the offset of the line's first byte. The text must end with '\n'.
// `masks` finds the marks of whole blocks.
template <class Visit>
void forEachLine(const char* text, std::size_t size, Visit&& visit,
                 BlockMaskRoutine masks = fastestBlockMasks()) {
    LineScanState state;
    scanLines(text, size, true, state, visit, masks);
}

}  // namespace pigmenta
