// The maker's USB port library as the monitor sees it, and the sequence every printer exchange
// follows: load the library, open the port, make the calls, release the library.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "commands.h"

namespace statuswatch {

// The library file, loaded by bare name for every exchange.
inline constexpr std::u16string_view kUsbLibraryFileName = u"PrnUsbLink.dll";

// Load, the four exports and release. On Windows this is the DLL; tests script it.
class UsbPortLibrary {
 public:
  enum class LoadResult {
    Missing,      // the file could not be loaded
    LacksExport,  // it loaded, but one of the four exports is not there
    Loaded,
  };

  virtual ~UsbPortLibrary() = default;
  virtual LoadResult Load() = 0;
  virtual void Release() = 0;
  virtual std::uint8_t OpenUSBPort() = 0;
  virtual std::uint8_t UsbPrinterGetCmd(const std::uint8_t* request, std::uint32_t requestLength,
                                        std::uint8_t* reply, std::uint32_t capacity,
                                        std::uint32_t* replyLength) = 0;
  virtual std::uint8_t UsbPrinterSetCmd(const std::uint8_t* request, std::uint32_t length) = 0;
  virtual void PrinterWriteUsb(const std::uint8_t* data, std::uint32_t length) = 0;
};

// Modal OK message boxes, captioned by the program; the windows supply them.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  virtual void ShowMessage(std::u16string_view text) = 0;
  // "找不到PrnUsbLink.dll文件!": a window may show it once for several exchanges.
  virtual void ShowLibraryMissing();
};

// A get reply: the library's result byte, the buffer of the command's capacity and the length the
// library reported. The length is not trusted: a faulty library may report more than the buffer.
struct GetReply {
  std::uint8_t result = 0;
  std::vector<std::uint8_t> buffer;
  std::uint32_t length = 0;

  bool LengthFits() const { return length <= buffer.size(); }
  // The reported bytes, or nothing when the length does not fit the buffer.
  std::span<const std::uint8_t> Bytes() const {
    return LengthFits() ? std::span<const std::uint8_t>(buffer).first(length)
                        : std::span<const std::uint8_t>();
  }
};

// One exchange with the printer. Construction loads the library (showing the missing-library
// message when it cannot) and calls OpenUSBPort; destruction releases the library.
// A library lacking any of the four exports is not called at all and counts as a closed port.
class UsbSession {
 public:
  UsbSession(UsbPortLibrary& library, MessageBoxes& messages);
  ~UsbSession();
  UsbSession(const UsbSession&) = delete;
  UsbSession& operator=(const UsbSession&) = delete;

  bool LibraryLoaded() const { return m_load != UsbPortLibrary::LoadResult::Missing; }
  bool ExportsPresent() const { return m_load == UsbPortLibrary::LoadResult::Loaded; }
  // OpenUSBPort's answer; 0 when the library is missing or incomplete.
  std::uint8_t OpenAnswer() const { return m_openAnswer; }
  bool PortOpen() const { return m_openAnswer == 1; }

  // Sends a get request; the reply length starts at 0. Nothing is sent unless the port is open.
  GetReply Get(const GetRequest& request, std::uint32_t capacity);
  // Sends a set request; 0 unless the port is open.
  std::uint8_t Set(const SetRequest& request);
  // Bulk data; sent whenever the library is complete, open port or not (the parameter write).
  void WriteBulk(std::span<const std::uint8_t> data);

 private:
  UsbPortLibrary& m_library;
  UsbPortLibrary::LoadResult m_load;
  std::uint8_t m_openAnswer = 0;
};

}  // namespace statuswatch
