/*
 * Writes a whole buffer to a file in one call, creating or truncating the file and denying sharing
 * while it is open. It reports success only when the write succeeded and every byte was written.
 */
#include "exclusive_dump_file.h"

#include <windows.h>

#include <string>

namespace statuswatch {

bool ExclusiveDumpFileWriter::WriteWholeFile(std::string_view fileName, std::span<const std::uint8_t> bytes) {
  const std::wstring name(fileName.begin(), fileName.end());  // the name is ASCII
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const BOOL ok = ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  CloseHandle(file);
  return ok != FALSE && written == bytes.size();
}

}  // namespace statuswatch
