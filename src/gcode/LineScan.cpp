#include "gcode/LineScan.h"

#include <cstring>

namespace pigmenta {

InputSurvey surveyInput(const char* text, std::size_t size) {
    InputSurvey s;
    std::size_t i = 0;
#if defined(__SSE2__)
    // Blocks of at most 255 chunks of 16 bytes, so that sixteen byte-wide
    // counters of '\n' cannot overflow. A block holding a byte 26 is left to
    // the byte loop below, which stops at it.
    const __m128i nl = _mm_set1_epi8('\n');
    const __m128i cr = _mm_set1_epi8('\r');
    const __m128i sub = _mm_set1_epi8('\x1a');
    while (i + 16 <= size) {
        __m128i counters = _mm_setzero_si128();
        __m128i crs = _mm_setzero_si128();
        __m128i subs = _mm_setzero_si128();
        std::size_t j = i;
        for (int round = 0; round < 255 && j + 16 <= size; ++round, j += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + j));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(v, nl));
            crs = _mm_or_si128(crs, _mm_cmpeq_epi8(v, cr));
            subs = _mm_or_si128(subs, _mm_cmpeq_epi8(v, sub));
        }
        if (_mm_movemask_epi8(subs)) break;
        const __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        s.lines += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
                   static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_srli_si128(sums, 8)));
        s.cr = s.cr || _mm_movemask_epi8(crs) != 0;
        i = j;
    }
#endif
    for (; i < size && text[i] != '\x1a'; ++i) {
        s.lines += text[i] == '\n';
        s.cr = s.cr || text[i] == '\r';
    }
    s.end = i;
    return s;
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
