/*
 * Turns the filter's output into a decoded stream and checks its settings block, reporting each
 * mismatch or decoder error as a non-fatal expectation so that a test goes on checking; the
 * decoded stream is returned even when decoding fails.
 */
#include "stream_check.h"

#include <gtest/gtest.h>

namespace vxtest {

vx::Stream DecodeChecked(const std::vector<uint8_t> &bytes)
{
    vx::Stream stream;
    vx::DecodeError error;
    EXPECT_TRUE(vx::DecodeStream(bytes.data(), bytes.size(), stream, error))
        << "offset " << error.offset << ": " << error.message;
    return stream;
}

void ExpectJobSettings(const vx::Stream &stream, const JobSettings &expected)
{
    EXPECT_EQ(stream.settingsBlocks, 1);
    EXPECT_EQ(stream.settings.density, expected.density);
    EXPECT_EQ(stream.settings.paperWeight, expected.paperWeight);
    EXPECT_EQ(stream.settings.copies, expected.copies);
    EXPECT_TRUE(stream.settings.copiesCheckOk);
    EXPECT_EQ(stream.settings.paperWidth, expected.paperWidth);
    EXPECT_EQ(stream.settings.paperHeight, expected.paperHeight);
}

}  // namespace vxtest
