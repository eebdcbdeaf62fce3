// The simulated printer's library exports.
#pragma once

#include <cstdint>

#include "usb/prn_usb_link_exports.h"

#if defined(_WIN32) && defined(PRNUSBLINK_BUILDING_DLL)
#define PRNUSBLINK_API __declspec(dllexport)
#else
#define PRNUSBLINK_API
#endif

extern "C" {
PRNUSBLINK_API std::uint8_t PRNUSBLINK_CALL OpenUSBPort();
PRNUSBLINK_API std::uint8_t PRNUSBLINK_CALL UsbPrinterGetCmd(const std::uint8_t* request, std::uint32_t requestLength,
                                                            std::uint8_t* reply, std::uint32_t capacity,
                                                            std::uint32_t* replyLength);
PRNUSBLINK_API std::uint8_t PRNUSBLINK_CALL UsbPrinterSetCmd(const std::uint8_t* request, std::uint32_t length);
PRNUSBLINK_API std::uint8_t PRNUSBLINK_CALL PrinterWriteUsb(const std::uint8_t* data, std::uint32_t length);
}

// The simulator's settings, read at every call:
//   VX_SIM_SCENARIO  normal (default), paper-jam, cover-open, drum-worn-out, bad-check,
//                    empty-reply, no-data-block, unplugged, misbehaving, bad-tables, wide-limits
//   VX_SIM_STATE     file keeping the printer's parameter values between calls; without it
//                    they last only while the library stays loaded
//   VX_SIM_LOG       file to which every request is appended, one line each (on Windows also
//                    the library's loads and releases)
inline constexpr const char* kScenarioVariable = "VX_SIM_SCENARIO";
inline constexpr const char* kStateVariable = "VX_SIM_STATE";
inline constexpr const char* kLogVariable = "VX_SIM_LOG";
