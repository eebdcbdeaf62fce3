// The four exports the monitor uses of the USB port library PrnUsbLink, as C functions with the
// __cdecl calling convention (the platform's C default elsewhere).
#pragma once

#include <cstdint>

#if defined(_WIN32)
#define PRNUSBLINK_CALL __cdecl
#else
#define PRNUSBLINK_CALL
#endif

namespace prnusblink {

// 1: the port is open and the printer answers.
using OpenUSBPortFunction = std::uint8_t(PRNUSBLINK_CALL*)();
// Writes at most capacity bytes of the reply and stores how many it wrote; 1 on success.
using UsbPrinterGetCmdFunction = std::uint8_t(PRNUSBLINK_CALL*)(const std::uint8_t* request, std::uint32_t requestLength,
                                                               std::uint8_t* reply, std::uint32_t capacity,
                                                               std::uint32_t* replyLength);
// 1 on success.
using UsbPrinterSetCmdFunction = std::uint8_t(PRNUSBLINK_CALL*)(const std::uint8_t* request, std::uint32_t length);
// Bulk data; the monitor does not look at the result.
using PrinterWriteUsbFunction = std::uint8_t(PRNUSBLINK_CALL*)(const std::uint8_t* data, std::uint32_t length);

inline constexpr const char* kOpenUSBPortName = "OpenUSBPort";
inline constexpr const char* kUsbPrinterGetCmdName = "UsbPrinterGetCmd";
inline constexpr const char* kUsbPrinterSetCmdName = "UsbPrinterSetCmd";
inline constexpr const char* kPrinterWriteUsbName = "PrinterWriteUsb";

}  // namespace prnusblink
