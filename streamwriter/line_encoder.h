// Raster line compression (PackBits of the complemented line) and framing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cups/raster.h>

// The frame's length field has 16 bits.
constexpr size_t kMaxPayload = 0xFFFF;

// Encodes the first n bytes of a line (white bytes at its right end trimmed)
// into out, which must hold 2 * n bytes. Returns the payload length: at most
// n + n / 127 + 2. From n = 64 up, the vector paths may also write up to 31
// bytes after the payload (never past out + 2 * n).
size_t EncodeLine(const unsigned char *line, uint32_t n, unsigned char *out);

// The encoder's implementations: each writes the same bytes. The vector paths
// find runs and literal stretches 16 (SSE2) or 32 (AVX2) bytes at a time.
enum class EncoderPath { Portable, Sse2, Avx2 };

// True when this build has the path and this processor can run it.
bool EncoderPathRuns(EncoderPath path);
// The path EncodeLine takes: AVX2 where the processor has it, else SSE2 on
// x86-64, else portable.
EncoderPath FastestEncoderPath();
const char *EncoderPathName(EncoderPath path);
// EncodeLine through the given path (the portable one where it cannot run).
size_t EncodeLineWith(EncoderPath path, const unsigned char *line, uint32_t n, unsigned char *out);

// Length of the first n bytes of a line without the white (0xFF) bytes at
// its right end, 0 for a blank line, through the fastest path;
// TrimmedLengthWith through the given one, as EncodeLineWith.
size_t TrimmedLength(const unsigned char *line, size_t n);
size_t TrimmedLengthWith(EncoderPath path, const unsigned char *line, size_t n);

// Writes the pending blank lines, then the line in szRasterBuf as one frame.
// False (with an ERROR: line) when the line cannot be sent.
bool SendOneLineData(const cups_page_header2_t &header);
// The same for the n bytes of szRasterBuf whose trimmed length (above) the
// caller has found already: end.
bool SendTrimmedLineData(uint32_t end, uint32_t n);

// Encodes a line into szCompressBuf (which must hold 2 * n bytes) and writes
// its frame. False when the payload exceeds kMaxPayload (nothing of the frame
// is written) or when the output fails.
bool CompressDataAndSend(const unsigned char *line, uint32_t n);
