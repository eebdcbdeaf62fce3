// Raster line compression (PackBits of the complemented line) and framing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cups/raster.h>

// The frame's length field has 16 bits.
constexpr size_t kMaxPayload = 0xFFFF;

// Encodes the first n bytes of a line (white bytes at its right end trimmed)
// into out, which must hold 2 * n bytes. Returns the payload length.
size_t EncodeLine(const unsigned char *line, uint32_t n, unsigned char *out);

// Writes the pending blank lines, then the line in szRasterBuf as one frame.
// False (with an ERROR: line) when the line cannot be sent.
bool SendOneLineData(const cups_page_header2_t &header);

// Encodes a line into szCompressBuf and writes its frame. False when the
// payload exceeds kMaxPayload (nothing of the frame is written) or when the
// output fails.
bool CompressDataAndSend(const unsigned char *line, uint32_t n);
