// The line encoder 16 bytes at a time (SSE2, on every x86-64 processor).
#include <emmintrin.h>

#include "line_encoder_paths.h"

namespace {

// Lanes for line_encoder_vector.h over 128-bit registers; kAll covers the 16 bits that
// _mm_movemask_epi8 returns, one per byte.
struct Sse2Lanes {
    using Reg = __m128i;
    static constexpr size_t kWidth = 16;
    static constexpr uint32_t kAll = 0xFFFF;

    static Reg Load(const unsigned char *at) { return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at)); }
    static Reg Splat(unsigned char byte) { return _mm_set1_epi8(static_cast<char>(byte)); }
    static uint32_t EqualMask(Reg a, Reg b) { return static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(a, b))); }
    static void StoreComplement(unsigned char *out, const unsigned char *in)
    {
        _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_xor_si128(Load(in), _mm_set1_epi8(-1)));
    }
    static Reg And(Reg a, Reg b) { return _mm_and_si128(a, b); }
    // SSE2 has no all-bits test: every byte is compared with 0xFF, and all 16 mask bits must be
    // set.
    static bool AllSet(Reg a) { return EqualMask(a, Splat(0xFF)) == kAll; }
};

}  // namespace

#include "line_encoder_vector.h"

// The same templates as the AVX2 path, giving the same bytes; SSE2 is on every x86-64 processor,
// so no processor check guards it.
size_t EncodeTrimmedLineSse2(const unsigned char *line, size_t end, size_t n, unsigned char *out)
{
    return EncodeTrimmedLineVector<Sse2Lanes>(line, end, n, out);
}

size_t TrimmedLengthSse2(const unsigned char *line, size_t n)
{
    return TrimmedLengthVector<Sse2Lanes>(line, n);
}
