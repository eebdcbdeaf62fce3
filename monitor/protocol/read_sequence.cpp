#include "read_sequence.h"

namespace statuswatch {

bool RunReadSequence(PrinterProtocol& printer, std::uint32_t& printerFlags, PrinterTables& tables,
                     const std::function<void()>& pageReads) {
  if (printerFlags != PrinterPresent) return false;
  // Without a good data block the flags stay as they are, so the next arrival tries again.
  if (printer.CheckEdsData(tables.edsData) != 1) return false;
  printer.ReadEdsLimitTable(tables.edsLimits);
  printer.ReadPntParams(tables.pnt_params);
  if (pageReads) pageReads();
  printerFlags |= TablesRead;
  return true;
}

}  // namespace statuswatch
