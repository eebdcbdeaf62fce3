// Test doubles of the setup libraries answer from environment variables and
// append one line per call to the file named by VX_DOUBLE_LOG.
#pragma once

#include <windows.h>

#include <cstdio>
#include <string>

namespace doubles {

inline std::wstring Environment(const wchar_t* name) {
  wchar_t value[512];
  const DWORD length = ::GetEnvironmentVariableW(name, value, 512);
  return (length > 0 && length < 512) ? std::wstring(value, length) : std::wstring();
}

// A number in decimal or, with 0x in front, hexadecimal; `fallback` when unset.
inline DWORD NumberFromEnvironment(const wchar_t* name, DWORD fallback) {
  const std::wstring text = Environment(name);
  return text.empty() ? fallback : static_cast<DWORD>(std::wcstoul(text.c_str(), nullptr, 0));
}

inline std::string ToUtf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                         nullptr, nullptr);
  std::string utf8(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), utf8.data(), size, nullptr,
                        nullptr);
  return utf8;
}

inline std::wstring Text(const wchar_t* text) { return text == nullptr ? L"(null)" : text; }

inline std::wstring Pointer(const void* pointer) { return pointer == nullptr ? L"null" : L"set"; }

inline std::wstring FileExists(const wchar_t* path) {
  return (path != nullptr && ::GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) ? L"yes" : L"no";
}

inline void Record(const std::wstring& line) {
  const std::wstring path = Environment(L"VX_DOUBLE_LOG");
  if (path.empty()) return;
  FILE* file = _wfopen(path.c_str(), L"ab");
  if (file == nullptr) return;
  const std::string utf8 = ToUtf8(line + L"\n");
  std::fwrite(utf8.data(), 1, utf8.size(), file);
  std::fclose(file);
}

}  // namespace doubles
