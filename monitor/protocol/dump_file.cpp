/*
 * Writes a whole dump file in binary into the writer's folder, replacing any old content; returns
 * false if opening or flushing fails.
 */
#include "dump_file.h"

#include <fstream>

namespace statuswatch {

bool StreamDumpFileWriter::WriteWholeFile(std::string_view fileName, std::span<const std::uint8_t> bytes) {
  std::ofstream file(m_folder / std::filesystem::path(fileName), std::ios::binary | std::ios::trunc);
  if (!file) return false;
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(file.flush());
}

}  // namespace statuswatch
