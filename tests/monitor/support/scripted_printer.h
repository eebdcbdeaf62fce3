// The printer protocol wired to the test doubles: a scripted library, message
// boxes that record their texts, the strict GBK converter and an in-memory dat.bin.
#pragma once

#include "protocol/printer_protocol.h"
#include "support/iconv_converter.h"
#include "support/scripted_library.h"

namespace testsupport {

struct ScriptedPrinter {
  ScriptedUsbLibrary library;
  RecordingMessages messages;
  GbkConverter converter;
  MemoryDumpFile dumpFile;
  statuswatch::PrinterProtocol printer{library, messages, converter, dumpFile};
};

}  // namespace testsupport
