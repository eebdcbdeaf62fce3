// What the windows of StatusWatch share: the process-wide printer state, the way to the printer
// and the message boxes its operations show.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "protocol/operation_gate.h"
#include "protocol/printer_protocol.h"
#include "protocol/read_sequence.h"
#include "usb/ansi_code_page.h"
#include "usb/exclusive_dump_file.h"
#include "usb/windows_usb_library.h"

// PrinterFlags: 0 at program start; PrinterPresent once the printer answered the start-up probe,
// TablesRead once the start-up reads finished.
extern std::uint32_t PrinterFlags;

// The printer's tables (EdsLimitTable, pnt_params, ParamPageList), read once per run and kept
// until the program ends.
extern statuswatch::PrinterTables thePrinterTables;

std::wstring ToWide(std::u16string_view text);
std::u16string ToU16(std::wstring_view text);

// OK message boxes captioned with the program's name, owned by one window (by the main window
// when no owner is given).
class WindowMessageBoxes : public statuswatch::MessageBoxes {
 public:
  explicit WindowMessageBoxes(HWND owner = nullptr) : m_owner(owner) {}
  void ShowMessage(std::u16string_view text) override;

 private:
  HWND m_owner;
};

// The library, the code page conversion and dat.bin of this process, and the gate that lets one
// operation at a time talk to the printer. Each exchange loads the library afresh; nothing is
// held between exchanges.
class PrinterLink {
 public:
  using Operation = statuswatch::OperationGate::Operation;

  // A protocol whose messages are owned by `owner` (the main window when null). The missing
  // library is reported once per operation.
  class Exchange {
   public:
    Exchange(PrinterLink& link, HWND owner)
        : m_boxes(owner),
          m_messages(m_boxes, link.m_gate),
          m_protocol(link.m_library, m_messages, link.m_converter, link.m_dumpFile) {}
    Exchange(const Exchange&) = delete;
    Exchange& operator=(const Exchange&) = delete;
    statuswatch::PrinterProtocol& operator*() { return m_protocol; }
    statuswatch::PrinterProtocol* operator->() { return &m_protocol; }

   private:
    WindowMessageBoxes m_boxes;
    statuswatch::OncePerOperationMessages m_messages;
    statuswatch::PrinterProtocol m_protocol;
  };

  Exchange For(HWND owner = nullptr) { return Exchange(*this, owner); }

  // Every handler that talks to the printer holds an Operation of this gate while it runs.
  statuswatch::OperationGate& Gate() { return m_gate; }

 private:
  statuswatch::WindowsUsbPortLibrary m_library;
  statuswatch::CodePageConverter m_converter;
  statuswatch::ExclusiveDumpFileWriter m_dumpFile;
  statuswatch::OperationGate m_gate;
};
