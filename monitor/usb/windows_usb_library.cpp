#include "windows_usb_library.h"

#ifndef LOAD_LIBRARY_SEARCH_DEFAULT_DIRS
#define LOAD_LIBRARY_SEARCH_DEFAULT_DIRS 0x00001000
#endif

namespace statuswatch {
namespace {

template <typename Function>
Function LookUp(HMODULE module, const char* name) {
  // Through the generic function pointer type, which every function pointer converts to.
  return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

bool RestrictSearchToDefaultDirectories() {
  // Present from Windows 7 with KB2533623 on; looked up so the program still starts without it.
  using SetDefaultDllDirectoriesFunction = BOOL(WINAPI*)(DWORD);
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return false;
  const auto setDefault = LookUp<SetDefaultDllDirectoriesFunction>(kernel, "SetDefaultDllDirectories");
  // The program's folder, System32 and folders added on purpose; not the current directory.
  return setDefault != nullptr && setDefault(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS) != FALSE;
}

}  // namespace

void UseSafeDllSearch() {
  static const bool done = [] {
    // Where the default-directories search is missing, an empty DLL directory takes the current
    // directory out of the search on Windows itself.
    if (!RestrictSearchToDefaultDirectories()) SetDllDirectoryW(L"");
    return true;
  }();
  (void)done;
}

UsbPortLibrary::LoadResult WindowsUsbPortLibrary::Load() {
  Release();
  UseSafeDllSearch();
  // The name is a literal, so its view ends in a zero; UTF-16 is wchar_t on Windows.
  m_module = LoadLibraryW(reinterpret_cast<const wchar_t*>(kUsbLibraryFileName.data()));
  if (m_module == nullptr) return LoadResult::Missing;
  m_open = LookUp<prnusblink::OpenUSBPortFunction>(m_module, prnusblink::kOpenUSBPortName);
  m_get = LookUp<prnusblink::UsbPrinterGetCmdFunction>(m_module, prnusblink::kUsbPrinterGetCmdName);
  m_set = LookUp<prnusblink::UsbPrinterSetCmdFunction>(m_module, prnusblink::kUsbPrinterSetCmdName);
  m_write = LookUp<prnusblink::PrinterWriteUsbFunction>(m_module, prnusblink::kPrinterWriteUsbName);
  const bool complete = m_open != nullptr && m_get != nullptr && m_set != nullptr && m_write != nullptr;
  return complete ? LoadResult::Loaded : LoadResult::LacksExport;
}

void WindowsUsbPortLibrary::Release() {
  if (m_module != nullptr) FreeLibrary(m_module);
  m_module = nullptr;
  m_open = nullptr;
  m_get = nullptr;
  m_set = nullptr;
  m_write = nullptr;
}

std::uint8_t WindowsUsbPortLibrary::OpenUSBPort() { return m_open != nullptr ? m_open() : 0; }

std::uint8_t WindowsUsbPortLibrary::UsbPrinterGetCmd(const std::uint8_t* request, std::uint32_t requestLength,
                                                     std::uint8_t* reply, std::uint32_t capacity,
                                                     std::uint32_t* replyLength) {
  return m_get != nullptr ? m_get(request, requestLength, reply, capacity, replyLength) : 0;
}

std::uint8_t WindowsUsbPortLibrary::UsbPrinterSetCmd(const std::uint8_t* request, std::uint32_t length) {
  return m_set != nullptr ? m_set(request, length) : 0;
}

void WindowsUsbPortLibrary::PrinterWriteUsb(const std::uint8_t* data, std::uint32_t length) {
  if (m_write != nullptr) m_write(data, length);
}

}  // namespace statuswatch
