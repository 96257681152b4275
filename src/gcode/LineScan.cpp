#include "gcode/LineScan.h"

#include <cstring>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PIGMENTA_WIDE_MASKS 1
#endif

namespace pigmenta {

namespace {

void portableMasks(const char* p, std::size_t count, BlockMasks* out) {
    for (std::size_t i = 0; i < count; ++i, p += 64) out[i] = blockMasks(p, 65);
}

#if defined(PIGMENTA_WIDE_MASKS)
// Built for processors beyond what the rest of the program targets; only
// called where the processor says it has the instructions.

[[gnu::target("avx2")]] void avx2Masks(const char* p, std::size_t count, BlockMasks* out) {
    // A lambda would not take the function's instruction set: a macro it is.
#define PIGMENTA_MASK(c)                                                                          \
    (static_cast<std::uint64_t>(static_cast<std::uint32_t>(                                     \
         _mm256_movemask_epi8(_mm256_cmpeq_epi8(low, _mm256_set1_epi8(c))))) |                   \
     static_cast<std::uint64_t>(static_cast<std::uint32_t>(                                     \
         _mm256_movemask_epi8(_mm256_cmpeq_epi8(high, _mm256_set1_epi8(c))))) << 32)
    for (std::size_t i = 0; i < count; ++i, p += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
        BlockMasks& b = out[i];
        b.nl = PIGMENTA_MASK('\n');
        b.semi = PIGMENTA_MASK(';');
        b.x = PIGMENTA_MASK('X');
        b.y = PIGMENTA_MASK('Y');
        b.z = PIGMENTA_MASK('Z');
        b.g0 = PIGMENTA_MASK('G') &
               ((PIGMENTA_MASK('0') >> 1) | static_cast<std::uint64_t>(p[64] == '0') << 63);
        b.prepare = PIGMENTA_MASK('\r') | PIGMENTA_MASK('\x1a');
    }
#undef PIGMENTA_MASK
}

[[gnu::target("avx512f,avx512bw")]] void avx512Masks(const char* p, std::size_t count,
                                                     BlockMasks* out) {
    const __m512i nl = _mm512_set1_epi8('\n'), semi = _mm512_set1_epi8(';');
    const __m512i x = _mm512_set1_epi8('X'), y = _mm512_set1_epi8('Y'), z = _mm512_set1_epi8('Z');
    const __m512i g = _mm512_set1_epi8('G'), zero = _mm512_set1_epi8('0');
    const __m512i cr = _mm512_set1_epi8('\r'), endMark = _mm512_set1_epi8('\x1a');
    for (std::size_t i = 0; i < count; ++i, p += 64) {
        const __m512i v = _mm512_loadu_si512(p);
        // The same block one byte on: its '0's stand after the block's 'G's.
        const __m512i next = _mm512_loadu_si512(p + 1);
        BlockMasks& b = out[i];
        b.nl = _mm512_cmpeq_epi8_mask(v, nl);
        b.semi = _mm512_cmpeq_epi8_mask(v, semi);
        b.x = _mm512_cmpeq_epi8_mask(v, x);
        b.y = _mm512_cmpeq_epi8_mask(v, y);
        b.z = _mm512_cmpeq_epi8_mask(v, z);
        b.g0 = _mm512_cmpeq_epi8_mask(v, g) & _mm512_cmpeq_epi8_mask(next, zero);
        b.prepare = _mm512_cmpeq_epi8_mask(v, cr) | _mm512_cmpeq_epi8_mask(v, endMark);
    }
}

#endif

std::vector<NamedBlockMaskRoutine> supportedRoutines() {
    std::vector<NamedBlockMaskRoutine> routines;
#if defined(PIGMENTA_WIDE_MASKS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512bw")) routines.push_back({"AVX-512", avx512Masks});
    if (__builtin_cpu_supports("avx2")) routines.push_back({"AVX2", avx2Masks});
#endif
    routines.push_back({"portable", portableMasks});
    return routines;
}

}  // namespace

const std::vector<NamedBlockMaskRoutine>& blockMaskRoutines() {
    static const std::vector<NamedBlockMaskRoutine> routines = supportedRoutines();
    return routines;
}

BlockMaskRoutine fastestBlockMasks() {
    static const BlockMaskRoutine fastest = blockMaskRoutines().front().routine;
    return fastest;
}

// Only a DOS end mark ends the input: a byte 26 followed by nothing but bytes
// 26, CR and LF. Anywhere else it is an ordinary byte of its line, so a stray
// one in a comment cannot cut a print short.
std::size_t inputEnd(const char* text, std::size_t size) {
    // Most files hold no byte 26; a file of blank lines would otherwise be
    // walked back whole.
    if (size == 0 || !std::memchr(text, '\x1a', size)) return size;
    std::size_t end = size;
    for (std::size_t i = size; i > 0; --i) {
        const char c = text[i - 1];
        if (c == '\x1a') end = i - 1;
        else if (c != '\r' && c != '\n') break;
    }
    return end;
}

bool holdsBytesToPrepare(const char* text, std::size_t size) {
    return size > 0 && (std::memchr(text, '\r', size) || std::memchr(text, '\x1a', size));
}

std::size_t removeCarriageReturns(char* text, std::size_t size) {
    const char* const end = text + size;
    char* write = static_cast<char*>(std::memchr(text, '\r', size));
    if (!write) return size;
    const char* read = write;
    while (read != end) {
        ++read;  // past the CR
        const void* next = std::memchr(read, '\r', static_cast<std::size_t>(end - read));
        const char* pieceEnd = next ? static_cast<const char*>(next) : end;
        std::memmove(write, read, static_cast<std::size_t>(pieceEnd - read));
        write += pieceEnd - read;
        read = pieceEnd;
    }
    return static_cast<std::size_t>(write - text);
}

}  // namespace pigmenta
