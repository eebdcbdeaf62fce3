// The VX-3000 command stream: fixed commands, the output primitives every byte
// passes through, and the job settings worked out from the PPD and first page.
#pragma once

#include <cstdint>
#include <cups/ppd.h>
#include <cups/raster.h>

extern unsigned char szInitCmd[12];
extern unsigned char szPaperWeightCmd[5];
extern unsigned char szDarknessCmd[5];
extern unsigned char szRenderTypeCmd[5];
extern unsigned char szInputBinCmd[6];
extern unsigned char szPaperSizeSelfdefCmd[8];
extern unsigned char szResolutionCmd[7];
extern unsigned char szPrintNumCopiesCmd[7];
extern unsigned char szStartPageCmd[9];
extern unsigned char szBlankLineCmd[5];
extern unsigned char szEndPageCmd[3];

// CRC-16/XMODEM; a count of 0 or less gives 0.
uint16_t cyg_crc16(const unsigned char *buf, int len);

// Every byte of the stream goes through this, into buffered standard output.
void putCharArray(const unsigned char *buf, int count);

// Flushes standard output; false when the stream has failed (the job must not
// then report success).
bool FlushOutput();

void JobSetup();
void PageSetup();
void PageFinish();
bool JobFinish();

int32_t getSettingsChoice(const char *keyword, ppd_file_t *ppd);

// Paper size in printer dots for a page header: the known-size table first,
// else cupsPageSize. False when cupsPageSize cannot be a dot count.
bool PaperSizeInDots(const cups_page_header2_t &header, uint32_t &width, uint32_t &height);

// Works out the job settings; false (with an ERROR: line) when the first page's
// size cannot be printed.
bool parsePrinterSettings(ppd_file_t *ppd, const char *options, const cups_page_header2_t &header);
bool sendSettingsToPrinter();

// The copy count the printer is told, as sent in szPrintNumCopiesCmd.
int CopiesSent();
