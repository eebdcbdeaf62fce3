// The line encoder's implementations, for the dispatch in line_encoder.cpp
// and for nothing else: callers use EncodeLine or EncodeLineWith.
#pragma once

#include <cstddef>
#include <cstdint>

// One byte at a time with 8-byte words: any processor, and the reference the
// vector paths are compared against.
size_t EncodeLinePortable(const unsigned char *line, uint32_t n, unsigned char *out);
bool AllWhitePortable(const unsigned char *bytes, size_t count);

#if defined(__x86_64__)
#define VX_ENCODER_X86 1
// 16 bytes at a time: every x86-64 processor has SSE2.
size_t EncodeLineSse2(const unsigned char *line, uint32_t n, unsigned char *out);
bool AllWhiteSse2(const unsigned char *bytes, size_t count);
// 32 bytes at a time; call only where the processor has AVX2, BMI1 and BMI2.
size_t EncodeLineAvx2(const unsigned char *line, uint32_t n, unsigned char *out);
bool AllWhiteAvx2(const unsigned char *bytes, size_t count);
#endif
