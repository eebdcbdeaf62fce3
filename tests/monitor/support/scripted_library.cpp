/*
 * Defines the scripted library, the in-memory dump file and the byte helpers used to build
 * replies. Each library entry point appends a readable line to calls. UsbPrinterGetCmd then
 * answers from the replies map, keyed by the exact request bytes, copying at most the capacity and
 * reporting either the scripted length or the count written. Set requests and bulk writes are also
 * kept as raw bytes for later inspection.
 */
#include "scripted_library.h"

#include <algorithm>
#include <cstdio>

namespace testsupport {

std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  char byte[4];
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // The first byte gets no leading space, so 17 00 04 prints as "17 00 04". The 4-byte buffer
    // fits a space, two digits and the terminator.
    std::snprintf(byte, sizeof byte, i == 0 ? "%02X" : " %02X", bytes[i]);
    text += byte;
  }
  return text;
}

ScriptedUsbLibrary::LoadResult ScriptedUsbLibrary::Load() {
  calls.push_back("load");
  return loadResult;
}

void ScriptedUsbLibrary::Release() { calls.push_back("release"); }

std::uint8_t ScriptedUsbLibrary::OpenUSBPort() {
  calls.push_back("open");
  return openAnswer;
}

std::uint8_t ScriptedUsbLibrary::UsbPrinterGetCmd(const std::uint8_t* request, std::uint32_t requestLength,
                                                  std::uint8_t* reply, std::uint32_t capacity,
                                                  std::uint32_t* replyLength) {
  const std::vector<std::uint8_t> requestBytes(request, request + requestLength);
  // Recorded before any check, so unscripted or wrongly sized requests still appear in calls.
  calls.push_back("get " + HexBytes(requestBytes) + " /" + std::to_string(capacity));
  // Reads *replyLength before writing it, so callers must pass a valid pointer. A nonzero value is
  // only flagged, not refused.
  if (*replyLength != 0) replyLengthNotZeroed = true;
  statuswatch::GetRequest key{};
  // A request whose length differs from GetRequest gets result 0, no bytes and an untouched reply
  // length.
  if (requestLength != key.size()) return 0;
  std::copy_n(request, key.size(), key.begin());
  const auto found = replies.find(key);
  if (found == replies.end()) return 0;
  const ScriptedReply& scripted = found->second;
  // At most the capacity is copied, but the reported length may exceed it. A test can claim 1537
  // bytes for a 1536-byte buffer.
  const auto written = static_cast<std::uint32_t>(std::min<std::size_t>(scripted.bytes.size(), capacity));
  std::copy_n(scripted.bytes.begin(), written, reply);
  *replyLength = scripted.reportedLength.value_or(written);
  return scripted.result;
}

std::uint8_t ScriptedUsbLibrary::UsbPrinterSetCmd(const std::uint8_t* request, std::uint32_t length) {
  setRequests.emplace_back(request, request + length);
  calls.push_back("set " + HexBytes(setRequests.back()));
  return setResult;
}

void ScriptedUsbLibrary::PrinterWriteUsb(const std::uint8_t* data, std::uint32_t length) {
  bulkWrites.emplace_back(data, data + length);
  calls.push_back("write " + std::to_string(length));
}

bool MemoryDumpFile::WriteWholeFile(std::string_view name, std::span<const std::uint8_t> bytes) {
  ++writes;
  // Counted even when creation fails, and on failure the earlier written and fileName stay as they
  // were.
  if (failToCreate) return false;
  fileName = name;
  written.emplace(bytes.begin(), bytes.end());
  return true;
}

std::vector<std::uint8_t> Words(std::initializer_list<std::int32_t> values) {
  std::vector<std::uint8_t> bytes;
  for (std::int32_t value : values) {
    // Cast to unsigned and emitted low byte first, so -1 gives FF FF FF FF.
    const auto word = static_cast<std::uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<std::uint8_t>(word >> shift));
  }
  return bytes;
}

std::vector<std::uint8_t> Bytes(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace testsupport
