// PrnUsbLink.dll, loaded by name for every exchange.
#pragma once

#include <windows.h>

#include "protocol/usb_port.h"
#include "prn_usb_link_exports.h"

namespace statuswatch {

// Takes the current directory out of the process's DLL search, keeping the program's own folder
// and the system folders: a PrnUsbLink.dll planted in the current directory must not be loaded.
// Called before the first load; safe to call more than once.
void UseSafeDllSearch();

class WindowsUsbPortLibrary : public UsbPortLibrary {
 public:
  WindowsUsbPortLibrary() = default;
  ~WindowsUsbPortLibrary() override { Release(); }
  WindowsUsbPortLibrary(const WindowsUsbPortLibrary&) = delete;
  WindowsUsbPortLibrary& operator=(const WindowsUsbPortLibrary&) = delete;

  LoadResult Load() override;
  void Release() override;
  std::uint8_t OpenUSBPort() override;
  std::uint8_t UsbPrinterGetCmd(const std::uint8_t* request, std::uint32_t requestLength, std::uint8_t* reply,
                                std::uint32_t capacity, std::uint32_t* replyLength) override;
  std::uint8_t UsbPrinterSetCmd(const std::uint8_t* request, std::uint32_t length) override;
  void PrinterWriteUsb(const std::uint8_t* data, std::uint32_t length) override;

 private:
  HMODULE m_module = nullptr;
  prnusblink::OpenUSBPortFunction m_open = nullptr;
  prnusblink::UsbPrinterGetCmdFunction m_get = nullptr;
  prnusblink::UsbPrinterSetCmdFunction m_set = nullptr;
  prnusblink::PrinterWriteUsbFunction m_write = nullptr;
};

}  // namespace statuswatch
