// The VX-3000 command stream: fixed commands, the output primitives every byte
// passes through, the job settings block and the page commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cups/raster.h>

// Per thread as the job state is (job_state.h), and constinit likewise.
extern constinit thread_local unsigned char szInitCmd[12];
extern constinit thread_local unsigned char szPaperWeightCmd[5];
extern constinit thread_local unsigned char szDarknessCmd[5];
extern constinit thread_local unsigned char szRenderTypeCmd[5];
extern constinit thread_local unsigned char szInputBinCmd[6];
extern constinit thread_local unsigned char szPaperSizeSelfdefCmd[8];
extern constinit thread_local unsigned char szResolutionCmd[7];
extern constinit thread_local unsigned char szPrintNumCopiesCmd[7];
extern constinit thread_local unsigned char szStartPageCmd[9];
extern constinit thread_local unsigned char szBlankLineCmd[5];
extern constinit thread_local unsigned char szEndPageCmd[3];

// CRC-16/XMODEM; a count of 0 or less gives 0.
uint16_t cyg_crc16(const unsigned char *buf, int len);

// Where the stream goes. Without one set, the stream goes to descriptor 1
// (the filter) by write(), never through stdio's stdout, which nothing else
// may then use for the stream; the printer application sets its device.
struct StreamOutput {
    void *context;
    void (*write)(void *context, const unsigned char *buf, size_t count);
    bool (*flush)(void *context);  // false once any write or flush has failed
};

// Sets this thread's output; nullptr goes back to standard output.
void SetStreamOutput(const StreamOutput *output);

// Every byte of the stream goes through this or PutFrameAndFlush. Without a
// sink, the bytes are held back (4 KB at most) until the next frame or
// FlushOutput.
void putCharArray(const unsigned char *buf, int count);

// Flushes the output; false when the stream has failed (the job must not
// then report success). The job's first failure is reported with one ERROR:
// line giving the system's reason; later ones are not repeated.
bool FlushOutput();

// Writes a raster line's whole frame and hands it, with everything before
// it, to the output at once, as the printer wants each line. The result is
// FlushOutput's.
bool PutFrameAndFlush(const unsigned char *frame, size_t count);

void JobSetup();
void PageSetup();
void PageFinish();
bool JobFinish();

// The papers the printer is offered for, in the order its PPD lists them.
// This table is the one place a paper size is written: the PPD's page sizes
// are made from it (vxppdsizes) and a test walks every one of them.
struct KnownPaper {
    const char *ppdName;       // PageSize keyword in the PPD
    const char *label;         // what the PPD shows for it
    int pointsWide, pointsHigh;   // the header's PageSize, whole points
    uint32_t dotsWide, dotsHigh;  // what the paper-size command carries
    // True: a header whose PageSize is these points gets these dots. False:
    // the size is offered by the PPD, and its dots come from cupsPageSize by
    // the points formula (given here as that formula's result).
    bool matchedOnPoints;
};

// The dot counts of the papers matched on points are the printer's own: they
// are NOT points x 600 / 72 (A4's 595 points would give 4958 dots, not 4960;
// A5's 420 points 3500, not 3512; ISO B5's 498 points 4150, not 4176). Keep
// them as they are when adding a paper.
inline constexpr KnownPaper kKnownPapers[] = {
    {"A4", "A4", 595, 842, 4960, 7016, true},
    {"A5", "A5", 420, 595, 3512, 4958, true},
    {"A5Rotated", "A5 Landscape", 595, 420, 4958, 3512, true},
    {"ISOB5", "B5 (ISO)", 498, 708, 4176, 5908, true},
    {"Letter", "US Letter", 612, 792, 5100, 6600, false},
};

// The outer margin the engine cannot print, on every side, in points: the
// PPD's hardware margins and imageable areas.
inline constexpr int kPaperMarginPoints = 12;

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
