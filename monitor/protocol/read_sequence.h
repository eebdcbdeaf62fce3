// The tables the monitor reads once per run, and the sequence that reads them.
#pragma once

#include <cstdint>
#include <functional>

#include "parameter_tables.h"
#include "printer_protocol.h"

namespace statuswatch {

// PrinterFlags: PrinterPresent once the printer answered the start-up probe, TablesRead once the
// read sequence has run to its end.
enum PrinterFlag : std::uint32_t {
  TablesRead = 1,
  PrinterPresent = 2,
};

// Process-wide, read once per run and kept until the program ends.
struct PrinterTables {
  EdsDataBlock edsData;  // the latest copy of the checked data block
  EdsLimitTable edsLimits;
  PntParams pnt_params;
  ParamPageList pageList;
};

// Runs only while PrinterFlags is exactly PrinterPresent: checks the data block, and only when
// that returns 1 reads the limits and the values, hands over to the pages' own reads (status
// refresh, firmware caption, the parameter page, which fills pageList) and sets TablesRead.
// Returns whether the tables were read.
bool RunReadSequence(PrinterProtocol& printer, std::uint32_t& printerFlags, PrinterTables& tables,
                     const std::function<void()>& pageReads);

}  // namespace statuswatch
