// Test doubles around the printer protocol: a library whose answers a test scripts and which
// records every call, message boxes that record their texts, and a dat.bin that stays in memory.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "protocol/dump_file.h"
#include "protocol/usb_port.h"

namespace testsupport {

struct ScriptedReply {
  std::vector<std::uint8_t> bytes;              // written into the buffer, at most its capacity
  std::optional<std::uint32_t> reportedLength;  // what the library claims; default: bytes written
  std::uint8_t result = 1;
};

class ScriptedUsbLibrary : public statuswatch::UsbPortLibrary {
 public:
  LoadResult loadResult = LoadResult::Loaded;
  std::uint8_t openAnswer = 1;
  std::uint8_t setResult = 1;
  // Requests without a script get result 0 and no bytes.
  std::map<statuswatch::GetRequest, ScriptedReply> replies;

  // "load", "open", "get 17 00 04 /76", "set 18 01 ...", "write 8", "release", in call order.
  std::vector<std::string> calls;
  std::vector<std::vector<std::uint8_t>> setRequests;
  std::vector<std::vector<std::uint8_t>> bulkWrites;
  bool replyLengthNotZeroed = false;  // the caller broke the contract

  LoadResult Load() override;
  void Release() override;
  std::uint8_t OpenUSBPort() override;
  std::uint8_t UsbPrinterGetCmd(const std::uint8_t* request, std::uint32_t requestLength, std::uint8_t* reply,
                                std::uint32_t capacity, std::uint32_t* replyLength) override;
  std::uint8_t UsbPrinterSetCmd(const std::uint8_t* request, std::uint32_t length) override;
  void PrinterWriteUsb(const std::uint8_t* data, std::uint32_t length) override;

  void Script(const statuswatch::GetRequest& request, ScriptedReply reply) { replies[request] = std::move(reply); }
};

class RecordingMessages : public statuswatch::MessageBoxes {
 public:
  std::vector<std::u16string> shown;
  void ShowMessage(std::u16string_view text) override { shown.emplace_back(text); }
};

class MemoryDumpFile : public statuswatch::DumpFileWriter {
 public:
  bool failToCreate = false;
  std::optional<std::vector<std::uint8_t>> written;
  std::string fileName;
  int writes = 0;

  bool WriteWholeFile(std::string_view name, std::span<const std::uint8_t> bytes) override;
};

// Little-endian 32-bit words, as the printer sends them.
std::vector<std::uint8_t> Words(std::initializer_list<std::int32_t> values);
std::vector<std::uint8_t> Bytes(std::string_view text);
std::string HexBytes(const std::vector<std::uint8_t>& bytes);

}  // namespace testsupport
