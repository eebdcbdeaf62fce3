// dat.bin on Windows: created or truncated, opened for writing with no sharing.
#pragma once

#include "protocol/dump_file.h"

namespace statuswatch {

class ExclusiveDumpFileWriter : public DumpFileWriter {
 public:
  bool WriteWholeFile(std::string_view fileName, std::span<const std::uint8_t> bytes) override;
};

}  // namespace statuswatch
