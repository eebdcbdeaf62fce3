/*
 * Defines the shared printer state and the bridge from UTF-16 texts to Windows message boxes.
 */
#include "printer_link.h"

#include "dialogframework/application.h"
#include "dialogframework/message_box.h"

std::uint32_t PrinterFlags = 0;
statuswatch::PrinterTables thePrinterTables;

std::wstring ToWide(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::u16string ToU16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

void WindowMessageBoxes::ShowMessage(std::u16string_view text) {
  // Without an owner the application-level box is used; otherwise the box belongs to that window,
  // with the program's name and an exclamation icon.
  if (m_owner == nullptr) {
    dfw::AppMessageBox(ToWide(text), MB_OK);
  } else {
    dfw::MessageBoxFor(m_owner, ToWide(text), dfw::Application::Name(), MB_OK | MB_ICONEXCLAMATION);
  }
}
