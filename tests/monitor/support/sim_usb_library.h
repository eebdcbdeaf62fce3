// The simulated printer's exports, linked in-process, behind the monitor's library interface.
#pragma once

#include "prn_usb_link.h"
#include "protocol/usb_port.h"

namespace testsupport {

// Forwards each transfer to the global functions of the same names from prn_usb_link.h. Load
// always reports Loaded and only counts, and Release only counts, so tests can check that loads
// and releases pair up.
class SimulatedUsbLibrary : public statuswatch::UsbPortLibrary {
 public:
  int loads = 0;
  int releases = 0;

  LoadResult Load() override {
    ++loads;
    return LoadResult::Loaded;
  }
  void Release() override { ++releases; }
  // The :: qualifier reaches the global export; unqualified, the call would resolve to this
  // override and recurse.
  std::uint8_t OpenUSBPort() override { return ::OpenUSBPort(); }
  std::uint8_t UsbPrinterGetCmd(const std::uint8_t* request, std::uint32_t requestLength, std::uint8_t* reply,
                                std::uint32_t capacity, std::uint32_t* replyLength) override {
    return ::UsbPrinterGetCmd(request, requestLength, reply, capacity, replyLength);
  }
  std::uint8_t UsbPrinterSetCmd(const std::uint8_t* request, std::uint32_t length) override {
    return ::UsbPrinterSetCmd(request, length);
  }
  void PrinterWriteUsb(const std::uint8_t* data, std::uint32_t length) override { ::PrinterWriteUsb(data, length); }
};

}  // namespace testsupport
