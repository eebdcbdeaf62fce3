/*
 * Brackets one printer exchange: the constructor loads the library and asks OpenUSBPort, Get and
 * Set act only when that answer was 1, and the destructor releases whatever loaded.
 */
#include "usb_port.h"

#include "texts.h"

namespace statuswatch {

void MessageBoxes::ShowLibraryMissing() { ShowMessage(texts::kLibraryMissing); }

UsbSession::UsbSession(UsbPortLibrary& library, MessageBoxes& messages)
    : m_library(library), m_load(library.Load()) {
  if (m_load == UsbPortLibrary::LoadResult::Missing) {
    messages.ShowLibraryMissing();
    return;
  }
  if (ExportsPresent()) m_openAnswer = m_library.OpenUSBPort();
}

UsbSession::~UsbSession() {
  // A library lacking exports was still loaded, so it is released too; only a missing library is
  // skipped.
  if (LibraryLoaded()) m_library.Release();
}

GetReply UsbSession::Get(const GetRequest& request, std::uint32_t capacity) {
  GetReply reply;
  if (!PortOpen()) return reply;
  reply.buffer.assign(capacity, 0);
  reply.result = m_library.UsbPrinterGetCmd(request.data(), static_cast<std::uint32_t>(request.size()),
                                            reply.buffer.data(), capacity, &reply.length);
  return reply;
}

std::uint8_t UsbSession::Set(const SetRequest& request) {
  if (!PortOpen()) return 0;
  return m_library.UsbPrinterSetCmd(request.data(), static_cast<std::uint32_t>(request.size()));
}

void UsbSession::WriteBulk(std::span<const std::uint8_t> data) {
  // Only the exports are checked, not the port, so the bulk write goes out even when OpenUSBPort
  // did not answer 1.
  if (!ExportsPresent()) return;
  m_library.PrinterWriteUsb(data.data(), static_cast<std::uint32_t>(data.size()));
}

}  // namespace statuswatch
