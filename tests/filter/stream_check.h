// Test support: decoding the filter's output, with the decoder's verdict as
// a test failure.
#pragma once

#include <cstdint>
#include <vector>

#include "vxstream.h"

namespace vxtest {

// Decodes a stream; a grammar error fails the calling test with its offset.
vx::Stream DecodeChecked(const std::vector<uint8_t> &bytes);

// The settings block a job with these options must carry.
struct JobSettings {
    int density, paperWeight, copies;
    uint32_t paperWidth, paperHeight;
};
void ExpectJobSettings(const vx::Stream &stream, const JobSettings &expected);

}  // namespace vxtest
