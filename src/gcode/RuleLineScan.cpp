/*
 * Marks, in each 64-byte block of text, the '\n' bytes, the bytes 'L', 'R', ';' or 'Z', and the
 * 'T' bytes, as one bit per byte in three 64-bit masks. A portable routine always exists (SSE2
 * where built with it, else the byte-by-byte ruleMasks); AVX2 and AVX-512 routines exist only in
 * x86-64 GCC-style builds. supportedRoutines lists those the processor reports, widest first and
 * portable last; ruleMaskRoutines builds that list once and fastestRuleMasks hands out its first
 * entry. Every routine reads exactly count * 64 bytes from p and writes count masks.
 */
#include "gcode/RuleLineScan.h"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define PIGMENTA_WIDE_MASKS 1
#endif

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace pigmenta {

namespace {

void portableRuleMasks(const char* p, std::size_t count, RuleMasks* out) {
#if defined(__SSE2__)
    // Each 16-byte compare yields 16 bits, shifted into place by part: a '\n' at byte 20 is bit 4
    // of part 1, shifted by 16 to bit 20.
    const auto bits = [](__m128i m) {
        return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(m)));
    };
    for (std::size_t i = 0; i < count; ++i, p += 64) {
        RuleMasks& b = out[i];
        // Cleared first because the four parts are ORed into it.
        b = {};
        for (int part = 0; part < 4; ++part) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * part));
            const __m128i text =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('L')), _mm_cmpeq_epi8(v, _mm_set1_epi8('R'))),
                             _mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8(';')), _mm_cmpeq_epi8(v, _mm_set1_epi8('Z'))));
            b.nl |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('\n'))) << (16 * part);
            b.text |= bits(text) << (16 * part);
            b.tool |= bits(_mm_cmpeq_epi8(v, _mm_set1_epi8('T'))) << (16 * part);
        }
    }
#else
    // Without SSE2 every block goes through the scalar ruleMasks with all 64 bytes available.
    for (std::size_t i = 0; i < count; ++i, p += 64) out[i] = ruleMasks(p, 64);
#endif
}

#if defined(PIGMENTA_WIDE_MASKS)
// Built for processors beyond what the rest of the program targets; only
// called where the processor says it has the instructions.

[[gnu::target("avx2")]] void avx2RuleMasks(const char* p, std::size_t count, RuleMasks* out) {
    const __m256i nl = _mm256_set1_epi8('\n'), l = _mm256_set1_epi8('L'), r = _mm256_set1_epi8('R');
    const __m256i semi = _mm256_set1_epi8(';'), z = _mm256_set1_epi8('Z'), t = _mm256_set1_epi8('T');
    // A lambda would not take the function's instruction set: a macro it is.
#define PIGMENTA_BITS(m) static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(m)))
    for (std::size_t i = 0; i < count; ++i, p += 64) {
        RuleMasks& b = out[i];
        b = {};
        // Two 32-byte loads cover the block; the second half's bits are shifted up by 32.
        for (int half = 0; half < 2; ++half) {
            const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32 * half));
            const __m256i text = _mm256_or_si256(_mm256_or_si256(_mm256_cmpeq_epi8(v, l), _mm256_cmpeq_epi8(v, r)),
                                                 _mm256_or_si256(_mm256_cmpeq_epi8(v, semi), _mm256_cmpeq_epi8(v, z)));
            b.nl |= PIGMENTA_BITS(_mm256_cmpeq_epi8(v, nl)) << (32 * half);
            b.text |= PIGMENTA_BITS(text) << (32 * half);
            b.tool |= PIGMENTA_BITS(_mm256_cmpeq_epi8(v, t)) << (32 * half);
        }
    }
#undef PIGMENTA_BITS
}

[[gnu::target("avx512f,avx512bw")]] void avx512RuleMasks(const char* p, std::size_t count, RuleMasks* out) {
    const __m512i nl = _mm512_set1_epi8('\n'), l = _mm512_set1_epi8('L'), r = _mm512_set1_epi8('R');
    const __m512i semi = _mm512_set1_epi8(';'), z = _mm512_set1_epi8('Z'), t = _mm512_set1_epi8('T');
    for (std::size_t i = 0; i < count; ++i, p += 64) {
        const __m512i v = _mm512_loadu_si512(p);
        // AVX-512BW compares give a 64-bit mask directly, one bit per byte, so no movemask or
        // shifting is needed.
        out[i].nl = _mm512_cmpeq_epi8_mask(v, nl);
        out[i].text = _mm512_cmpeq_epi8_mask(v, l) | _mm512_cmpeq_epi8_mask(v, r) | _mm512_cmpeq_epi8_mask(v, semi) |
                      _mm512_cmpeq_epi8_mask(v, z);
        out[i].tool = _mm512_cmpeq_epi8_mask(v, t);
    }
}
#endif

std::vector<NamedRuleMaskRoutine> supportedRoutines() {
    std::vector<NamedRuleMaskRoutine> routines;
#if defined(PIGMENTA_WIDE_MASKS)
    // Fills in the processor data that __builtin_cpu_supports then reads.
    __builtin_cpu_init();
    // Pushed in this order so that front() is the widest routine the processor runs.
    if (__builtin_cpu_supports("avx512bw")) routines.push_back({"AVX-512", avx512RuleMasks});
    if (__builtin_cpu_supports("avx2")) routines.push_back({"AVX2", avx2RuleMasks});
#endif
    routines.push_back({"portable", portableRuleMasks});
    return routines;
}

}  // namespace

const std::vector<NamedRuleMaskRoutine>& ruleMaskRoutines() {
    // Built on the first call only; a function-local static is initialised once even when threads
    // call at the same time.
    static const std::vector<NamedRuleMaskRoutine> routines = supportedRoutines();
    return routines;
}

RuleMaskRoutine fastestRuleMasks() {
    static const RuleMaskRoutine fastest = ruleMaskRoutines().front().routine;
    return fastest;
}

}  // namespace pigmenta
