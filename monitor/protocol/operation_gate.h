// One printer operation at a time on the window thread.
//
// An operation is what one piece of input makes the monitor do with the printer: the start-up
// reads, a device arrival, a status refresh, Save, Restore defaults. It runs synchronously, but a
// message box inside it lets the window take messages again (an arrival, a click), and those must
// not start a second operation on top of the first: the library would be loaded twice and the
// tables read twice at once. The window asks the gate before it starts one:
//   - input that cannot be repeated (a device arrival) is deferred: it runs once the running
//     operation has ended; several arrivals in the meantime make one;
//   - a click is refused, as on a disabled button: a modal box is open, so no user made it.
#pragma once

#include <functional>

#include "usb_port.h"

namespace statuswatch {

class OperationGate {
 public:
  // Held for the length of one operation. Operations called from inside one (the start-up reads
  // refresh the status page) join it.
  class Operation {
   public:
    explicit Operation(OperationGate& gate);
    ~Operation();
    Operation(const Operation&) = delete;
    Operation& operator=(const Operation&) = delete;

   private:
    OperationGate& m_gate;
  };

  // An operation is running: new input must be deferred or refused.
  bool Busy() const { return m_depth > 0; }

  // Runs `work` once the running operation has ended, or at once when none runs. Deferring again
  // before then replaces the pending work.
  void RunWhenIdle(std::function<void()> work);
  bool HasDeferred() const { return static_cast<bool>(m_deferred); }
  // The window is closing: what was deferred is not done.
  void DropDeferred() { m_deferred = nullptr; }

  // True the first time in an operation that the library is found missing: one operation shows
  // the message once, however many exchanges it makes. Outside an operation, always true.
  bool FirstLibraryMissingOfOperation();

 private:
  int m_depth = 0;
  bool m_libraryMissingShown = false;
  std::function<void()> m_deferred;
};

// Message boxes that show the missing-library message once per operation of the gate.
class OncePerOperationMessages : public MessageBoxes {
 public:
  OncePerOperationMessages(MessageBoxes& boxes, OperationGate& gate) : m_boxes(boxes), m_gate(gate) {}
  void ShowMessage(std::u16string_view text) override { m_boxes.ShowMessage(text); }
  void ShowLibraryMissing() override {
    if (m_gate.FirstLibraryMissingOfOperation()) m_boxes.ShowLibraryMissing();
  }

 private:
  MessageBoxes& m_boxes;
  OperationGate& m_gate;
};

}  // namespace statuswatch
