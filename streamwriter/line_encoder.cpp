#include "line_encoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "job_state.h"
#include "line_encoder_paths.h"
#include "printer_commands.h"

namespace {

unsigned char *PutComplemented(unsigned char *out, const unsigned char *from, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        out[i] = static_cast<unsigned char>(~from[i]);
    return out + count;
}

bool ThreeEqualAt(const unsigned char *line, uint32_t at)
{
    return line[at] == line[at + 1] && line[at] == line[at + 2];
}

// Number of bytes equal to value from line[from], stopping at line[limit].
// Compares eight bytes at a time: long runs (black areas, margins) are common.
uint32_t EqualRun(const unsigned char *line, uint32_t from, uint32_t limit, unsigned char value)
{
    const uint64_t pattern = 0x0101010101010101ull * value;
    uint32_t at = from;
    while (limit - at >= 8) {
        uint64_t word;
        memcpy(&word, line + at, 8);
        if (word != pattern)
            break;
        at += 8;
    }
    while (at < limit && line[at] == value)
        ++at;
    return at - from;
}

// Length of a repeat run starting at p (line[p..p+2] are equal). The run takes
// the line's last byte only when exactly three bytes remain.
uint32_t RepeatLength(const unsigned char *line, uint32_t p, uint32_t end)
{
    const uint32_t remaining = end - p;
    if (remaining < 5 || line[p + 3] != line[p])
        return 3;
    // From k = 4, the run grows while k < 127 and p + k <= end - 2.
    const uint32_t limit = p + std::min<uint32_t>(127, remaining - 1);
    return 4 + EqualRun(line, p + 4, limit, line[p]);
}

// Length of a literal run starting at p (at least 3 bytes remain and no repeat
// starts at p): it stops before three equal bytes, at 127 bytes, or where
// exactly two bytes of the line are left.
uint32_t LiteralLength(const unsigned char *line, uint32_t p, uint32_t end)
{
    const uint32_t limit = std::min<uint32_t>(127, end - 2 - p);
    uint32_t k = 1;
    while (k < limit) {
        if (line[p + k + 1] != line[p + k + 2])
            k += 2;  // no run of three starts at k or at k + 1
        else if (line[p + k] == line[p + k + 1])
            break;
        else
            ++k;
    }
    return std::min(k, limit);
}

}  // namespace

// Length of the line without the white bytes at its right end.
size_t TrimmedLengthPortable(const unsigned char *line, size_t n)
{
    size_t end = n;
    while (end >= 8) {
        uint64_t word;
        memcpy(&word, line + end - 8, 8);
        if (word != ~0ull)
            break;
        end -= 8;
    }
    while (end > 0 && line[end - 1] == 0xFF)
        --end;
    return end;
}

size_t EncodeTrimmedLinePortable(const unsigned char *line, size_t trimmed, size_t, unsigned char *out)
{
    const uint32_t end = static_cast<uint32_t>(trimmed);
    unsigned char *const start = out;
    uint32_t p = 0;
    while (p < end) {
        const uint32_t remaining = end - p;
        if (remaining <= 2) {
            *out++ = static_cast<unsigned char>(remaining - 1);
            out = PutComplemented(out, line + p, remaining);
            p += remaining;
        } else if (ThreeEqualAt(line, p)) {
            const uint32_t k = RepeatLength(line, p, end);
            *out++ = static_cast<unsigned char>((257 - k) & 0xFF);
            *out++ = static_cast<unsigned char>(~line[p]);
            p += k;
        } else {
            const uint32_t k = LiteralLength(line, p, end);
            *out++ = static_cast<unsigned char>(k - 1);
            out = PutComplemented(out, line + p, k);
            p += k;
        }
    }
    return static_cast<size_t>(out - start);
}

namespace {

// What each path does: the length of a line without its white end, and the
// encoding of a line whose trimmed length is known.
struct PathFunctions {
    size_t (*trimmedLength)(const unsigned char *line, size_t n);
    size_t (*encodeTrimmed)(const unsigned char *line, size_t end, size_t n, unsigned char *out);
};

constexpr PathFunctions kPortable = {TrimmedLengthPortable, EncodeTrimmedLinePortable};

bool DetectAvx2()
{
#ifdef VX_ENCODER_X86
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") && __builtin_cpu_supports("bmi2");
#else
    return false;
#endif
}

// Asked once, when the program starts.
const bool kProcessorHasAvx2 = DetectAvx2();

// Null functions when this build or this processor cannot run the path.
PathFunctions PathFunctionsOf(EncoderPath path)
{
    switch (path) {
    case EncoderPath::Portable:
        return kPortable;
#ifdef VX_ENCODER_X86
    case EncoderPath::Sse2:
        return {TrimmedLengthSse2, EncodeTrimmedLineSse2};
    case EncoderPath::Avx2:
        if (kProcessorHasAvx2)
            return {TrimmedLengthAvx2, EncodeTrimmedLineAvx2};
        return {};
#endif
    default:
        return {};
    }
}

}  // namespace

bool EncoderPathRuns(EncoderPath path)
{
    return PathFunctionsOf(path).encodeTrimmed != nullptr;
}

EncoderPath FastestEncoderPath()
{
    for (EncoderPath path : {EncoderPath::Avx2, EncoderPath::Sse2})
        if (EncoderPathRuns(path))
            return path;
    return EncoderPath::Portable;
}

const char *EncoderPathName(EncoderPath path)
{
    switch (path) {
    case EncoderPath::Portable:
        return "portable";
    case EncoderPath::Sse2:
        return "SSE2";
    case EncoderPath::Avx2:
        return "AVX2";
    }
    return "?";
}

namespace {

// The path's functions, or the portable ones where it cannot run.
PathFunctions RunnableFunctionsOf(EncoderPath path)
{
    return EncoderPathRuns(path) ? PathFunctionsOf(path) : kPortable;
}

// Chosen once, when the program starts, by what the processor has.
const PathFunctions kFastest = RunnableFunctionsOf(FastestEncoderPath());

}  // namespace

size_t EncodeLineWith(EncoderPath path, const unsigned char *line, uint32_t n, unsigned char *out)
{
    const PathFunctions functions = RunnableFunctionsOf(path);
    return functions.encodeTrimmed(line, functions.trimmedLength(line, n), n, out);
}

size_t TrimmedLengthWith(EncoderPath path, const unsigned char *line, size_t n)
{
    return RunnableFunctionsOf(path).trimmedLength(line, n);
}

size_t TrimmedLength(const unsigned char *line, size_t n)
{
    return kFastest.trimmedLength(line, n);
}

size_t EncodeLine(const unsigned char *line, uint32_t n, unsigned char *out)
{
    return kFastest.encodeTrimmed(line, kFastest.trimmedLength(line, n), n, out);
}

namespace {

constexpr size_t kFrameHeaderBytes = 6;
// A payload is at most n + n / 127 + 2 bytes, and the vector encoders use up
// to 31 bytes past it as scratch: from 64 bytes up, the frame header fits in
// front of the payload inside the 2 n bytes of szCompressBuf, and the frame
// goes to the stream in one piece.
constexpr uint32_t kHeaderInFrontFrom = 64;

// Blank-line commands, many to a write.
constexpr size_t kBlankLinesAtOnce = 32;

}  // namespace

namespace {

// A frame's six bytes before its payload: the command and the payload's length.
void PutFrameHeader(unsigned char *at, size_t length)
{
    const unsigned char command[] = {0x1B, 0x2A, 0x41, 0x02};
    memcpy(at, command, sizeof command);
    at[4] = static_cast<unsigned char>(length & 0xFF);
    at[5] = static_cast<unsigned char>(length >> 8);
}

[[gnu::noinline]] bool ReportLineTooLong(uint32_t n)
{
    fprintf(stderr, "ERROR: Raster line of %u bytes is too long for the printer\n", n);
    return false;
}

// A line under kHeaderInFrontFrom bytes: its header goes out on its own.
[[gnu::noinline]] bool CompressShortLineAndSend(const unsigned char *line, uint32_t end, uint32_t n)
{
    const size_t length = kFastest.encodeTrimmed(line, end, n, szCompressBuf);
    unsigned char header[kFrameHeaderBytes];
    PutFrameHeader(header, length);
    putCharArray(header, sizeof header);
    return PutFrameAndFlush(szCompressBuf, length);  // a failure is reported there
}

// Every line with ink passes here: the frame is built in place, its header
// in front of the payload.
inline bool CompressAndSend(const unsigned char *line, uint32_t end, uint32_t n)
{
    if (n < kHeaderInFrontFrom)
        return CompressShortLineAndSend(line, end, n);
    unsigned char *const frame = szCompressBuf;
    const size_t length = kFastest.encodeTrimmed(line, end, n, frame + kFrameHeaderBytes);
    if (length > kMaxPayload)
        return ReportLineTooLong(n);
    PutFrameHeader(frame, length);
    return PutFrameAndFlush(frame, kFrameHeaderBytes + length);  // a failure is reported there
}

}  // namespace

bool CompressDataAndSend(const unsigned char *line, uint32_t n)
{
    return CompressAndSend(line, static_cast<uint32_t>(TrimmedLength(line, n)), n);
}

namespace {

// Out of SendOneLineData's way: most lines with ink follow one with ink, and
// the page loop runs faster without this code's registers to save.
[[gnu::noinline]] void SendPendingBlankLines(uint32_t pending)
{
    thread_local unsigned char blankLines[kBlankLinesAtOnce * sizeof szBlankLineCmd];
    thread_local bool filled = false;
    if (!filled) {
        for (size_t i = 0; i < kBlankLinesAtOnce; ++i)
            memcpy(blankLines + i * sizeof szBlankLineCmd, szBlankLineCmd, sizeof szBlankLineCmd);
        filled = true;
    }
    for (; pending > kBlankLinesAtOnce; pending -= kBlankLinesAtOnce)
        putCharArray(blankLines, sizeof blankLines);
    putCharArray(blankLines, static_cast<int>(pending * sizeof szBlankLineCmd));
}

}  // namespace

bool SendOneLineData(const cups_page_header2_t &header)
{
    const uint32_t n = ((header.cupsWidth + 7) >> 3) + gMarginLeft;
    return SendTrimmedLineData(static_cast<uint32_t>(TrimmedLength(szRasterBuf, n)), n);
}

bool SendTrimmedLineData(uint32_t end, uint32_t n)
{
    if (const uint32_t pending = static_cast<uint32_t>(gFeed)) {
        SendPendingBlankLines(pending);
        gFeed = 0;
    }
    return CompressAndSend(szRasterBuf, end, n);
}
