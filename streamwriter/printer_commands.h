// The VX-3000 command stream: fixed commands, the output primitives every byte
// passes through, the job settings block and the page commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cups/raster.h>

extern thread_local unsigned char szInitCmd[12];
extern thread_local unsigned char szPaperWeightCmd[5];
extern thread_local unsigned char szDarknessCmd[5];
extern thread_local unsigned char szRenderTypeCmd[5];
extern thread_local unsigned char szInputBinCmd[6];
extern thread_local unsigned char szPaperSizeSelfdefCmd[8];
extern thread_local unsigned char szResolutionCmd[7];
extern thread_local unsigned char szPrintNumCopiesCmd[7];
extern thread_local unsigned char szStartPageCmd[9];
extern thread_local unsigned char szBlankLineCmd[5];
extern thread_local unsigned char szEndPageCmd[3];

// CRC-16/XMODEM; a count of 0 or less gives 0.
uint16_t cyg_crc16(const unsigned char *buf, int len);

// Where the stream goes. Without one set, the stream goes to buffered
// standard output (the filter); the printer application sets its device.
struct StreamOutput {
    void *context;
    void (*write)(void *context, const unsigned char *buf, size_t count);
    bool (*flush)(void *context);  // false once any write or flush has failed
};

// Sets this thread's output; nullptr goes back to standard output.
void SetStreamOutput(const StreamOutput *output);

// Every byte of the stream goes through this.
void putCharArray(const unsigned char *buf, int count);

// Flushes the output; false when the stream has failed (the job must not
// then report success). The job's first failure is reported with one ERROR:
// line giving the system's reason; later ones are not repeated.
bool FlushOutput();

void JobSetup();
void PageSetup();
void PageFinish();
bool JobFinish();

// Paper size in printer dots for a page header: the known-size table first,
// else cupsPageSize. False when cupsPageSize cannot be a dot count.
bool PaperSizeInDots(const cups_page_header2_t &header, uint32_t &width, uint32_t &height);

// The settings block's levels: the byte sent is level + 0x10 (low 8 bits).
void SetDarknessLevel(int32_t level);
void SetPaperWeightLevel(int32_t level);

// Copies from the page header's NumCopies (its low 16 bits, signed; 0 or
// less sends 1), with the command's check value.
void SetCopies(const cups_page_header2_t &header);

// Paper size and image placement for the job from its first page header.
// False (with an ERROR: line) when the size cannot be printed.
bool SetPaperAndMargins(const cups_page_header2_t &header);

bool sendSettingsToPrinter();

// The copy count the printer is told, as sent in szPrintNumCopiesCmd.
int CopiesSent();
