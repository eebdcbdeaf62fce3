// Building get replies as the library hands them back.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "protocol/usb_port.h"

namespace testsupport {

// A reply buffer of the command's capacity holding bytes; the reported length is the byte count
// unless a test makes the library claim more.
inline statuswatch::GetReply MakeReply(const std::vector<std::uint8_t>& bytes, std::uint32_t capacity,
                                       std::optional<std::uint32_t> reportedLength = std::nullopt,
                                       std::uint8_t result = 1) {
  statuswatch::GetReply reply;
  reply.result = result;
  reply.buffer.assign(capacity, 0);
  const std::size_t written = std::min<std::size_t>(bytes.size(), capacity);
  std::copy_n(bytes.begin(), written, reply.buffer.begin());
  reply.length = reportedLength.value_or(static_cast<std::uint32_t>(written));
  return reply;
}

inline std::vector<std::uint8_t> Filled(std::size_t count, std::uint8_t value) {
  return std::vector<std::uint8_t>(count, value);
}

}  // namespace testsupport
