#include "operation_gate.h"

#include <utility>

namespace statuswatch {

OperationGate::Operation::Operation(OperationGate& gate) : m_gate(gate) {
  if (m_gate.m_depth++ == 0) m_gate.m_libraryMissingShown = false;
}

OperationGate::Operation::~Operation() {
  if (--m_gate.m_depth > 0 || !m_gate.m_deferred) return;
  // The deferred work is an operation of its own; what it defers runs at its end in turn.
  std::function<void()> work = std::exchange(m_gate.m_deferred, nullptr);
  work();
}

void OperationGate::RunWhenIdle(std::function<void()> work) {
  if (Busy()) {
    m_deferred = std::move(work);
  } else {
    work();
  }
}

bool OperationGate::FirstLibraryMissingOfOperation() {
  if (!Busy()) return true;
  return !std::exchange(m_libraryMissingShown, true);
}

}  // namespace statuswatch
