#include "gcode/LineScan.h"

#include <array>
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

namespace {

std::size_t portableCarriageReturns(char* text, std::size_t size) {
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

#if defined(PIGMENTA_WIDE_MASKS)
// For each set of up to eight CRs in 8 bytes (bit b: byte b is a CR), the
// byte shuffle that packs the other bytes to the front.
constexpr std::array<std::uint64_t, 256> kPackWithout = [] {
    std::array<std::uint64_t, 256> table{};
    for (unsigned crs = 0; crs < 256; ++crs) {
        std::uint64_t shuffle = 0;
        unsigned to = 0;
        for (unsigned from = 0; from < 8; ++from)
            if (!(crs >> from & 1)) shuffle |= std::uint64_t{from} << (8 * to++);
        for (; to < 8; ++to) shuffle |= std::uint64_t{0x80} << (8 * to);  // 0x80: a zero byte
        table[crs] = shuffle;
    }
    return table;
}();

// 16 bytes at a time. A CR LF file has a CR about every 30 bytes, so a block
// holds none or one: a block without is stored whole, one with is packed by
// a shuffle per half. Every store lands on bytes already loaded.
[[gnu::target("ssse3,popcnt")]] std::size_t packedCarriageReturns(char* text, std::size_t size) {
    char* write = text;
    const char* read = text;
    const char* const end = text + size;
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i upperHalf = _mm_set_epi64x(0x0808080808080808LL, 0);
    while (end - read >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(read));
        const unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, cr)));
        read += 16;
        if (crs == 0) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(write), v);
            write += 16;
            continue;
        }
        const unsigned low = crs & 0xFF, high = crs >> 8;
        const __m128i shuffle = _mm_add_epi8(
            _mm_set_epi64x(static_cast<long long>(kPackWithout[high]), static_cast<long long>(kPackWithout[low])),
            upperHalf);
        const __m128i packed = _mm_shuffle_epi8(v, shuffle);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(write), packed);
        write += 8 - __builtin_popcount(low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(write), _mm_unpackhi_epi64(packed, packed));
        write += 8 - __builtin_popcount(high);
    }
    for (; read != end; ++read)
        if (*read != '\r') *write++ = *read;
    return static_cast<std::size_t>(write - text);
}
#endif

std::vector<NamedCarriageReturnRemover> supportedRemovers() {
    std::vector<NamedCarriageReturnRemover> removers;
#if defined(PIGMENTA_WIDE_MASKS)
    __builtin_cpu_init();
    if (__builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt"))
        removers.push_back({"SSSE3", packedCarriageReturns});
#endif
    removers.push_back({"portable", portableCarriageReturns});
    return removers;
}

}  // namespace

const std::vector<NamedCarriageReturnRemover>& carriageReturnRemovers() {
    static const std::vector<NamedCarriageReturnRemover> removers = supportedRemovers();
    return removers;
}

std::size_t removeCarriageReturns(char* text, std::size_t size) {
    static const CarriageReturnRemover fastest = carriageReturnRemovers().front().routine;
    return fastest(text, size);
}

}  // namespace pigmenta
