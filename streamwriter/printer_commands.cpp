#include "printer_commands.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "job_state.h"

constinit thread_local unsigned char szInitCmd[12] = {0x1B, 0x26, 0x42, 0x1B, 0x25, 0x2D, 0x39, 0x38, 0x37, 0x36, 0x35, 0x58};
constinit thread_local unsigned char szPaperWeightCmd[5] = {0x1C, 0x16, 0x01, 0x42, 0x11};
constinit thread_local unsigned char szDarknessCmd[5] = {0x1C, 0x16, 0x02, 0x42, 0x12};
constinit thread_local unsigned char szRenderTypeCmd[5] = {0x1C, 0x16, 0x03, 0x42, 0x10};
constinit thread_local unsigned char szInputBinCmd[6] = {0x1B, 0x26, 0x41, 0x01, 0x00, 0x01};
constinit thread_local unsigned char szPaperSizeSelfdefCmd[8] = {0x1B, 0x78, 0x00, 0x00, 0x1B, 0x79, 0x00, 0x00};
constinit thread_local unsigned char szResolutionCmd[7] = {0x1B, 0x26, 0x41, 0x03, 0x00, 0x00, 0x00};
constinit thread_local unsigned char szPrintNumCopiesCmd[7] = {0x1B, 0x26, 0x6C, 0x01, 0x00, 0x00, 0x00};
constinit thread_local unsigned char szStartPageCmd[9] = {0x1B, 0x24, 0x41, 0x1B, 0x21, 0x41, 0x00, 0x00, 0x00};
constinit thread_local unsigned char szBlankLineCmd[5] = {0x1B, 0x2A, 0x42, 0x01, 0x00};
constinit thread_local unsigned char szEndPageCmd[3] = {0x1B, 0x24, 0x42};

namespace {

// The standard table of polynomial 0x1021: entry i is the CRC of the single byte i.
constexpr std::array<uint16_t, 256> MakeCrc16Table()
{
    std::array<uint16_t, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        unsigned crc = i << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
        table[i] = static_cast<uint16_t>(crc);
    }
    return table;
}

constexpr std::array<uint16_t, 256> crc16_tab = MakeCrc16Table();

// The paper size command has 16 bits a side.
constexpr float kLargestPaperDots = 65535.0f;

// One side of cupsPageSize in dots: times 600, over 72, in single precision,
// truncated. NaN, negative sizes and sizes the printer cannot be told (over
// 65535 dots, 109 inches) have no dot count: a wrapped size would misplace the
// image, and a huge one would fill gigabytes with top-margin lines.
bool PointsToDots(float points, uint32_t &dots)
{
    if (!(points >= 0.0f))
        return false;
    const float value = points * 600.0f / 72.0f;
    if (!(value < kLargestPaperDots + 1.0f))
        return false;
    dots = static_cast<uint32_t>(value);
    return true;
}

void putLittleEndian16(unsigned char *at, uint32_t value)
{
    at[0] = static_cast<unsigned char>(value & 0xFF);
    at[1] = static_cast<unsigned char>((value >> 8) & 0xFF);
}

}  // namespace

uint16_t cyg_crc16(const unsigned char *buf, int len)
{
    unsigned crc = 0;
    for (int i = 0; i < len; ++i)
        crc = ((crc << 8) ^ crc16_tab[((crc >> 8) ^ buf[i]) & 0xFF]) & 0xFFFF;
    return static_cast<uint16_t>(crc);
}

namespace {
thread_local const StreamOutput *gOutput = nullptr;
thread_local int gWriteErrno = 0;          // reason of the job's first failed write, if known
thread_local bool gWriteFailed = false;    // a write to standard output has failed in this job
thread_local bool gWriteFailReported = false;

void RememberWriteError(int error)
{
    if (!gWriteErrno)
        gWriteErrno = error;
}

bool ReportWriteFailure()
{
    if (!gWriteFailReported) {
        gWriteFailReported = true;
        if (gWriteErrno)
            fprintf(stderr, "ERROR: Unable to write print data: %s\n", strerror(gWriteErrno));
        else
            fprintf(stderr, "ERROR: Unable to write print data\n");
    }
    return false;
}

// Without a sink the stream goes to descriptor 1 by write(), not through
// stdio: a frame is handed to the system straight from the encoder's buffer,
// as the printer wants each line, with no copy into a stdio buffer first.
// Everything else (settings, page start and end, blank lines) gathers here
// and goes out with the next frame or at a flush, so order is kept.
constexpr size_t kGatheredBytes = 4096;
thread_local unsigned char gGathered[kGatheredBytes];
thread_local size_t gGatheredCount = 0;

// The rest of buf after a write that took written bytes of it (-1: the
// write failed, errno says why), written until all is out or a write fails.
[[gnu::noinline]] void WriteRestToStdout(const unsigned char *buf, size_t count, ssize_t written)
{
    for (;;) {
        if (written > 0) {
            buf += written;
            count -= static_cast<size_t>(written);
            if (!count)
                return;
        } else if (written == 0 || errno != EINTR) {
            gWriteFailed = true;
            if (written < 0)
                RememberWriteError(errno);
            return;
        }
        written = write(STDOUT_FILENO, buf, count);
    }
}

// All of buf to standard output. After the job's first failure nothing more
// is written: a stream with a hole in it would misprint. Almost every write
// takes all it is given at once.
void WriteToStdout(const unsigned char *buf, size_t count)
{
    if (gWriteFailed || !count)
        return;
    const ssize_t written = write(STDOUT_FILENO, buf, count);
    if (written != static_cast<ssize_t>(count))
        WriteRestToStdout(buf, count, written);
}

void WriteGathered()
{
    if (gGatheredCount) {
        WriteToStdout(gGathered, gGatheredCount);
        gGatheredCount = 0;
    }
}

void Gather(const unsigned char *buf, size_t count)
{
    memcpy(gGathered + gGatheredCount, buf, count);
    gGatheredCount += count;
}

#ifndef VX_BENCH_WITHOUT_LINE_FLUSH
// The gathered bytes, then the frame: one write for both where they fit.
// Apart from PutFrameAndFlush, whose frame after another frame has nothing
// gathered and needs no registers saved.
[[gnu::noinline]] void WriteGatheredAndFrame(const unsigned char *frame, size_t count)
{
    if (count <= kGatheredBytes - gGatheredCount) {
        Gather(frame, count);
        WriteGathered();
    } else {
        WriteGathered();
        WriteToStdout(frame, count);
    }
}
#endif
}  // namespace

void SetStreamOutput(const StreamOutput *output)
{
    gOutput = output;
}

void putCharArray(const unsigned char *buf, int count)
{
    if (count <= 0)
        return;
    const size_t size = static_cast<size_t>(count);
    if (gOutput) {
        gOutput->write(gOutput->context, buf, size);
        return;
    }
    if (size <= kGatheredBytes - gGatheredCount) {
        Gather(buf, size);
        return;
    }
    WriteGathered();
    if (size <= kGatheredBytes)
        Gather(buf, size);
    else
        WriteToStdout(buf, size);
}

bool PutFrameAndFlush(const unsigned char *frame, size_t count)
{
#ifdef VX_BENCH_WITHOUT_LINE_FLUSH
    putCharArray(frame, static_cast<int>(count));
    return true;
#else
    if (gOutput) {
        gOutput->write(gOutput->context, frame, count);
        return FlushOutput();
    }
    if (gGatheredCount)
        WriteGatheredAndFrame(frame, count);
    else
        WriteToStdout(frame, count);
    return !gWriteFailed || ReportWriteFailure();
#endif
}

bool FlushOutput()
{
    if (gOutput)
        return gOutput->flush(gOutput->context) || ReportWriteFailure();
    WriteGathered();
    return !gWriteFailed || ReportWriteFailure();
}

void JobSetup()
{
    gWriteErrno = 0;
    gWriteFailed = false;
    gWriteFailReported = false;
    putCharArray(szInitCmd, sizeof szInitCmd);
}

void PageSetup()
{
    putCharArray(szStartPageCmd, sizeof szStartPageCmd);
    gFeed = 0;
}

void PageFinish()
{
    putCharArray(szEndPageCmd, sizeof szEndPageCmd);
    free(szRasterBuf);
    szRasterBuf = nullptr;
    free(szCompressBuf);
    szCompressBuf = nullptr;
}

bool JobFinish()
{
    return FlushOutput();
}

bool PaperSizeInDots(const cups_page_header2_t &header, uint32_t &width, uint32_t &height)
{
    for (const KnownPaper &paper : kKnownPapers) {
        if (paper.matchedOnPoints && header.PageSize[0] == static_cast<unsigned>(paper.pointsWide) &&
            header.PageSize[1] == static_cast<unsigned>(paper.pointsHigh)) {
            width = paper.dotsWide;
            height = paper.dotsHigh;
            return true;
        }
    }
    return PointsToDots(header.cupsPageSize[0], width) && PointsToDots(header.cupsPageSize[1], height);
}

int CopiesSent()
{
    return szPrintNumCopiesCmd[3] | (szPrintNumCopiesCmd[4] << 8);
}

void SetDarknessLevel(int32_t level)
{
    szDarknessCmd[4] = static_cast<unsigned char>((static_cast<uint32_t>(level) + 0x10) & 0xFF);
}

void SetPaperWeightLevel(int32_t level)
{
    szPaperWeightCmd[4] = static_cast<unsigned char>((static_cast<uint32_t>(level) + 0x10) & 0xFF);
}

void SetCopies(const cups_page_header2_t &header)
{
    const int16_t copies = static_cast<int16_t>(header.NumCopies & 0xFFFF);
    putLittleEndian16(&szPrintNumCopiesCmd[3], copies > 0 ? static_cast<uint32_t>(copies) : 1u);
    putLittleEndian16(&szPrintNumCopiesCmd[5], cyg_crc16(szPrintNumCopiesCmd, 5));
}

bool SetPaperAndMargins(const cups_page_header2_t &header)
{
    uint32_t width = 0, height = 0;
    if (!PaperSizeInDots(header, width, height)) {
        fprintf(stderr, "ERROR: Unusable page size %gx%g points\n",
                static_cast<double>(header.cupsPageSize[0]), static_cast<double>(header.cupsPageSize[1]));
        return false;
    }
    // Centre the image across the paper to a whole byte; drop it three eighths
    // of the spare height, in steps of three lines.
    gMarginLeft = header.cupsWidth < width ? (width - header.cupsWidth) >> 4 : 0;
    gMarginTop = header.cupsHeight < height ? 3 * ((height - header.cupsHeight) >> 3) : 0;

    putLittleEndian16(&szPaperSizeSelfdefCmd[2], width);
    putLittleEndian16(&szPaperSizeSelfdefCmd[6], height);
    return true;
}

bool sendSettingsToPrinter()
{
    putCharArray(szPaperWeightCmd, sizeof szPaperWeightCmd);
    putCharArray(szDarknessCmd, sizeof szDarknessCmd);
    putCharArray(szRenderTypeCmd, sizeof szRenderTypeCmd);
    putCharArray(szInputBinCmd, sizeof szInputBinCmd);
    putCharArray(szPaperSizeSelfdefCmd, sizeof szPaperSizeSelfdefCmd);
    putCharArray(szResolutionCmd, sizeof szResolutionCmd);
    putCharArray(szPrintNumCopiesCmd, sizeof szPrintNumCopiesCmd);
    return FlushOutput();
}
