// The file the monitor leaves of the checked data block.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace statuswatch {

// Written into the current directory under this fixed name.
inline constexpr std::string_view kEdsDumpFileName = "dat.bin";

class DumpFileWriter {
 public:
  virtual ~DumpFileWriter() = default;
  // Creates or truncates the file and writes the bytes; false when it cannot.
  virtual bool WriteWholeFile(std::string_view fileName, std::span<const std::uint8_t> bytes) = 0;
};

// Standard C++ streams, into a folder (the current directory by default).
class StreamDumpFileWriter : public DumpFileWriter {
 public:
  explicit StreamDumpFileWriter(std::filesystem::path folder = {}) : m_folder(std::move(folder)) {}
  bool WriteWholeFile(std::string_view fileName, std::span<const std::uint8_t> bytes) override;

 private:
  std::filesystem::path m_folder;
};

}  // namespace statuswatch
