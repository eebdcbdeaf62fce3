// The line encoder's implementations, for the dispatch in line_encoder.cpp
// and for nothing else: callers use EncodeLine or EncodeLineWith. Each path
// has the same two functions: the length of a line without its white end,
// and the encoding of a line whose trimmed length is known.
#pragma once

#include <cstddef>
#include <cstdint>

// One byte at a time with 8-byte words: any processor, and the reference the
// vector paths are compared against.
size_t EncodeTrimmedLinePortable(const unsigned char *line, size_t end, size_t n, unsigned char *out);
size_t TrimmedLengthPortable(const unsigned char *line, size_t n);

#if defined(__x86_64__)
#define VX_ENCODER_X86 1
// 16 bytes at a time: every x86-64 processor has SSE2.
size_t EncodeTrimmedLineSse2(const unsigned char *line, size_t end, size_t n, unsigned char *out);
size_t TrimmedLengthSse2(const unsigned char *line, size_t n);
// 32 bytes at a time; call only where the processor has AVX2, BMI1 and BMI2.
size_t EncodeTrimmedLineAvx2(const unsigned char *line, size_t end, size_t n, unsigned char *out);
size_t TrimmedLengthAvx2(const unsigned char *line, size_t n);
#endif
