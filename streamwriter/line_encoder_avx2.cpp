// The line encoder 32 bytes at a time. Built with -mavx2 -mbmi -mbmi2 and
// called only where the processor has all three (line_encoder.cpp decides).
#include <immintrin.h>

#include "line_encoder_paths.h"

namespace {

// Lanes for line_encoder_vector.h over 256-bit registers; kAll has one bit per byte, the 32 bits
// _mm256_movemask_epi8 returns.
struct Avx2Lanes {
    using Reg = __m256i;
    static constexpr size_t kWidth = 32;
    static constexpr uint32_t kAll = 0xFFFFFFFFu;

    static Reg Load(const unsigned char *at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(at)); }
    static Reg Splat(unsigned char byte) { return _mm256_set1_epi8(static_cast<char>(byte)); }
    static uint32_t EqualMask(Reg a, Reg b)
    {
        return static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, b)));
    }
    static void StoreComplement(unsigned char *out, const unsigned char *in)
    {
        // XOR with all ones complements 32 bytes; the loads and stores are unaligned, so neither
        // pointer needs any alignment.
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), _mm256_xor_si256(Load(in), _mm256_set1_epi8(-1)));
    }
    static Reg And(Reg a, Reg b) { return _mm256_and_si256(a, b); }
    // _mm256_testc_si256 against all ones is true only when every bit of a is set, one test where
    // the SSE2 lanes compare and build a mask.
    static bool AllSet(Reg a) { return _mm256_testc_si256(a, _mm256_set1_epi8(-1)); }
};

}  // namespace

#include "line_encoder_vector.h"

// Instantiates the shared templates with Avx2Lanes; call only where line_encoder.cpp found AVX2,
// BMI1 and BMI2.
size_t EncodeTrimmedLineAvx2(const unsigned char *line, size_t end, size_t n, unsigned char *out)
{
    return EncodeTrimmedLineVector<Avx2Lanes>(line, end, n, out);
}

size_t TrimmedLengthAvx2(const unsigned char *line, size_t n)
{
    return TrimmedLengthVector<Avx2Lanes>(line, n);
}
