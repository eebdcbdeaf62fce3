/*
 * Decodes a printer command stream, checks its grammar strictly, and can draw its pages into
 * picture files. Input supplies the bytes, either from memory or as a refilled window over a
 * ByteSource. Parser takes one command at a time from it, fills the shared JobInfo, and hands each
 * row decoded by DecodePayload to a StreamSink. The first grammar or read error stops parsing and
 * is recorded with its stream offset in DecodeError. CollectingSink and SummarySink are two sinks
 * for that path, and PictureFile writes rows into a PBM or PNG file under a temporary name that
 * only a successful Finish renames into place.
 */
#include "vxstream.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <png.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vx {

namespace {

// CRC-16 in the XMODEM form: initial value 0, polynomial 0x1021, most significant bit first, no
// final inversion; the mask after each byte keeps it to 16 bits.
uint16_t Crc16Xmodem(const uint8_t *data, size_t size)
{
    unsigned crc = 0;
    for (size_t i = 0; i < size; ++i) {
        crc ^= static_cast<unsigned>(data[i]) << 8;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x8000) ? ((crc << 1) ^ 0x1021) : (crc << 1);
        crc &= 0xFFFF;
    }
    return static_cast<uint16_t>(crc);
}

// Little-endian 16-bit value: bytes {0x40, 0x13} give 0x1340, which is 4928.
unsigned Le16(const uint8_t *at)
{
    return at[0] | (at[1] << 8);
}

// JobStart compares these bytes exactly at offset 0.
const uint8_t kJobStart[] = {0x1B, 0x26, 0x42, 0x1B, 0x25, 0x2D, 0x39, 0x38, 0x37, 0x36, 0x35, 0x58};

// The settings block's commands; each comes once, all before the first page.
enum SettingBit : unsigned {
    // One bit per setting, so settingsSeen_ can record which have appeared; kAllSettings is all
    // seven ORed together (1 + 2 + ... + 64 = 127).
    kPaperWeight = 1, kDensity = 2, kRenderType = 4, kInputBin = 8, kPaperSize = 16, kResolution = 32, kCopies = 64,
    kAllSettings = 127,
};
// Indexed by bit position: kSettingNames[i] names the setting whose bit is 1 << i, which
// MissingSettings relies on.
const char *const kSettingNames[] = {"paper weight", "density", "render type", "input tray",
                                     "paper size",   "resolution", "copies"};

// A window on the input: the whole of it in memory, or a bounded buffer
// refilled from a source. Commands are at most 6 + 65535 bytes long.
class Input {
public:
    // Memory input: the window is the whole buffer and atEnd_ is set, so Has never refills, and
    // the caller's data must outlive the Input.
    Input(const uint8_t *data, size_t size) : data_(data), size_(size), atEnd_(true) {}
    // Streamed input starts with an empty window, so the first Has call refills it.
    explicit Input(ByteSource &source) : source_(&source) {}

    // True when count bytes from the position are in the window.
    bool Has(size_t count)
    {
        // This does not wrap as long as callers skip only bytes that Has has confirmed, which
        // keeps pos_ at most size_.
        if (size_ - pos_ >= count)
            return true;
        if (atEnd_)
            return false;
        Refill(count);
        // Refill can stop short when the source ends, so the check is repeated.
        return size_ - pos_ >= count;
    }
    bool AtEnd() { return !Has(1); }
    // Pointers and bytes are valid only up to the count last confirmed by Has; a later Refill
    // moves the window and invalidates pointers taken from At.
    const uint8_t *At() const { return data_ + pos_; }
    uint8_t Byte(size_t i) const { return data_[pos_ + i]; }
    void Skip(size_t count) { pos_ += count; }
    // The absolute stream position of the next byte: base_ counts the bytes already dropped from
    // the front of the window.
    uint64_t Offset() const { return base_ + pos_; }
    // Everything taken from the source so far, including bytes still unread in the window.
    uint64_t BytesRead() const { return base_ + size_; }
    // Null for memory input, so ReadFailed skips the read-failure check for it.
    ByteSource *Source() const { return source_; }

private:
    static constexpr size_t kChunk = 64 << 10;  // read size; a window holds at most two frames
    ByteSource *source_ = nullptr;
    std::vector<uint8_t> buffer_;
    const uint8_t *data_ = nullptr;
    size_t size_ = 0, pos_ = 0;
    // Stream offset of data_[0].
    uint64_t base_ = 0;
    bool atEnd_ = false;

    // Keeps the unread bytes, grows the buffer to count plus one chunk, and reads until count
    // bytes are held or a read returns 0. For example, a full line frame of 65541 bytes grows the
    // buffer to 65536 + 65541.
    void Refill(size_t count)
    {
        // The unread bytes move to the front first: growing the buffer
        // would leave data_ pointing at the old one.
        const size_t kept = size_ - pos_;
        if (kept)
            memmove(buffer_.data(), data_ + pos_, kept);
        if (buffer_.size() < kChunk + count)
            buffer_.resize(kChunk + count);
        // The dropped bytes advance the base, so Offset stays absolute.
        base_ += pos_;
        pos_ = 0;
        size_ = kept;
        data_ = buffer_.data();
        while (size_ < count && !atEnd_) {
            // Each read asks for all the remaining room, so a single call can bring in a whole
            // chunk beyond what is needed.
            const size_t got = source_->Read(buffer_.data() + size_, buffer_.size() - size_);
            // A zero read ends the source for good; whether it was an error is left to
            // ByteSource::Failed.
            atEnd_ = got == 0;
            size_ += got;
        }
    }
};

// Walks the stream one command at a time.
class Parser {
public:
    Parser(Input &in, StreamSink &sink, JobInfo &job, DecodeError &error)
        : in_(in), sink_(sink), job_(job), error_(error) {}

    // The job start comes once, then commands follow until the input ends. A read failure is
    // checked before the unfinished-page check, and every exit goes through Finish, so job_.bytes
    // is always set.
    bool Run()
    {
        if (!JobStart())
            return Finish(false);
        while (!in_.AtEnd()) {
            if (!Command())
                return Finish(false);
        }
        if (ReadFailed())
            return Finish(false);
        if (inPage_)
            return Finish(Fail(in_.Offset(), "stream ends inside a page (no end-of-page command)"));
        return Finish(true);
    }

private:
    Input &in_;
    StreamSink &sink_;
    JobInfo &job_;
    DecodeError &error_;
    // Set between a start-of-page and an end-of-page command; it decides which commands are
    // allowed.
    bool inPage_ = false;
    // SettingBit flags of the settings seen so far.
    unsigned settingsSeen_ = 0;
    std::vector<uint8_t> line_;  // the line being decoded, reused

    bool Finish(bool ok)
    {
        job_.bytes = in_.BytesRead();
        return ok;
    }

    // readFailed lets callers tell a read failure from bad grammar; memory input has no source and
    // never fails here.
    bool ReadFailed()
    {
        ByteSource *source = in_.Source();
        if (!source || !source->Failed())
            return false;
        error_.offset = in_.Offset();
        error_.message = "cannot read the stream: " + source->FailureReason();
        error_.readFailed = true;
        return true;
    }

    // Always returns false, so callers can write return Fail(...). If the input ran short because
    // a read failed, the read's error is recorded instead of the grammar message.
    bool Fail(uint64_t offset, const std::string &message)
    {
        if (ReadFailed())  // a command cut short by a failed read is the read's fault
            return false;
        error_.offset = offset;
        error_.message = message;
        return false;
    }

    // Checks that a command of `length` bytes is complete.
    bool Need(size_t length, const char *name)
    {
        // The error offset is the command's first byte, not the point where the bytes ran out.
        if (in_.Has(length))
            return true;
        return Fail(in_.Offset(), std::string("truncated ") + name + " command");
    }

    bool Matches(std::initializer_list<uint8_t> bytes)
    {
        // Compares only when all the bytes are present; a short input simply does not match.
        return in_.Has(bytes.size()) && std::equal(bytes.begin(), bytes.end(), in_.At());
    }

    bool OutsidePage(const char *name)
    {
        if (!inPage_)
            return true;
        return Fail(in_.Offset(), std::string(name) + " inside a page");
    }

    bool InsidePage(const char *name)
    {
        if (inPage_)
            return true;
        return Fail(in_.Offset(), std::string(name) + " outside a page");
    }

    // Every job begins with ESC &B ESC %-98765X, once.
    bool JobStart()
    {
        // An empty input and a wrong first command are both reported at offset 0.
        if (in_.AtEnd())
            return Fail(0, "empty stream (no job start command)");
        if (!in_.Has(sizeof kJobStart) || !std::equal(kJobStart, kJobStart + sizeof kJobStart, in_.At()))
            return Fail(0, "stream does not begin with the job start command");
        job_.jobStart = true;
        in_.Skip(sizeof kJobStart);
        return true;
    }

    // A settings command: once each, all of them before the first page.
    bool Setting(unsigned bit, const char *name)
    {
        // The checks run in this order, so a setting inside a page is reported as such before the
        // after-pages and repeat rules are tried.
        if (!OutsidePage(name))
            return false;
        if (job_.pages > 0)
            return Fail(in_.Offset(), std::string(name) + " command after pages (settings come once, before them)");
        if (settingsSeen_ & bit)
            return Fail(in_.Offset(), std::string(name) + " command repeated in the settings block");
        settingsSeen_ |= bit;
        return true;
    }

    bool Command()
    {
        // Run calls this only when at least one byte is available, so Byte(0) is valid.
        const uint8_t first = in_.Byte(0);
        if (first == 0x1C)
            return SettingLevel();
        if (first != 0x1B || !in_.Has(2))
            return Fail(in_.Offset(), in_.Has(2) || first != 0x1B ? "unknown command" : "truncated command");
        switch (in_.Byte(1)) {
        case 0x26: return Ampersand();
        case 0x25: return Fail(in_.Offset(), "job start command repeated");
        case 0x78: return PaperSize();
        case 0x24: return PageBoundary();
        case 0x2A: return Raster();
        default: return Fail(in_.Offset(), "unknown command");
        }
    }

    // FS 0x16 n "B" level: paper weight (1), density (2), render type (3).
    bool SettingLevel()
    {
        // Five bytes: FS, 0x16, the setting's number, 'B', and the value.
        if (!Need(5, "setting"))
            return false;
        if (in_.Byte(1) != 0x16 || in_.Byte(3) != 0x42)
            return Fail(in_.Offset(), "unknown command");
        const int value = in_.Byte(4);
        Settings &s = job_.settings;
        switch (in_.Byte(2)) {
        case 0x01:
            if (!Setting(kPaperWeight, "paper weight"))
                return false;
            // Counted only after Setting has accepted the command, and Setting refuses a repeat,
            // so this count never exceeds 1.
            ++job_.settingsBlocks;
            // Stored offset by 0x10: a value byte of 0x13 gives level 3.
            s.paperWeight = value - 0x10;
            break;
        case 0x02:
            if (!Setting(kDensity, "density"))
                return false;
            s.density = value - 0x10;
            break;
        case 0x03:
            if (!Setting(kRenderType, "render type"))
                return false;
            s.renderType = value;
            break;
        default: return Fail(in_.Offset(), "unknown setting");
        }
        // Nothing is consumed until every check has passed, so an error offset always points at
        // the command's first byte.
        in_.Skip(5);
        return true;
    }

    bool Ampersand()
    {
        if (!Need(3, "ESC &"))
            return false;
        switch (in_.Byte(2)) {
        // ESC &B opens the job start, so meeting it here counts as a repeat.
        case 0x42: return Fail(in_.Offset(), "job start command repeated");
        case 0x41: return TrayOrResolution();
        case 0x6C: return Copies();
        default: return Fail(in_.Offset(), "unknown command");
        }
    }

    bool TrayOrResolution()
    {
        // Input tray: a fixed five-byte prefix and one value byte, which is stored as it is.
        if (Matches({0x1B, 0x26, 0x41, 0x01, 0x00})) {
            if (!Need(6, "input tray") || !Setting(kInputBin, "input tray"))
                return false;
            job_.settings.inputBin = in_.Byte(5);
            in_.Skip(6);
            return true;
        }
        // Resolution: seven fixed bytes with no value; only its presence is recorded.
        if (Matches({0x1B, 0x26, 0x41, 0x03, 0x00, 0x00, 0x00})) {
            if (!Setting(kResolution, "resolution"))
                return false;
            job_.settings.resolution = true;
            in_.Skip(7);
            return true;
        }
        // An ESC &A matching neither form is reported as truncated if fewer than 7 bytes remain,
        // otherwise as unknown; both paths return false.
        return Need(7, "ESC &A") && Fail(in_.Offset(), "unknown ESC &A command");
    }

    bool Copies()
    {
        // Seven bytes: ESC & l, the count in little-endian bytes 3 and 4, and the check value in
        // bytes 5 and 6. The CRC covers bytes 0 to 4, so it includes the count.
        if (!Need(7, "copies") || !Setting(kCopies, "copies"))
            return false;
        Settings &s = job_.settings;
        const uint16_t expected = Crc16Xmodem(in_.At(), 5);
        s.copies = static_cast<int>(Le16(in_.At() + 3));
        s.copiesCheck = static_cast<uint16_t>(Le16(in_.At() + 5));
        // The values are stored before the check, so a caller still sees the count and both check
        // values after this error.
        s.copiesCheckOk = expected == s.copiesCheck;
        if (!s.copiesCheckOk) {
            char text[96];
            snprintf(text, sizeof text, "copies command's check value 0x%04X is wrong (0x%04X expected)",
                     s.copiesCheck, expected);
            return Fail(in_.Offset(), text);
        }
        in_.Skip(7);
        return true;
    }

    bool PaperSize()
    {
        // Eight bytes: ESC x with a little-endian width, then ESC y with a little-endian height; a
        // width without a height is an error.
        if (!Need(8, "paper size"))
            return false;
        if (in_.Byte(4) != 0x1B || in_.Byte(5) != 0x79)
            return Fail(in_.Offset(), "paper width without height");
        if (!Setting(kPaperSize, "paper size"))
            return false;
        // For example, width bytes 0x60 0x13 give 0x1360, which is 4960 dots.
        job_.settings.paperWidth = Le16(in_.At() + 2);
        job_.settings.paperHeight = Le16(in_.At() + 6);
        in_.Skip(8);
        return true;
    }

    // Lists the unseen settings in bit order, separated by commas: with the input tray and
    // resolution bits missing it gives "input tray, resolution".
    std::string MissingSettings() const
    {
        std::string names;
        for (unsigned i = 0; i < 7; ++i) {
            if (!(settingsSeen_ & (1u << i)))
                names += std::string(names.empty() ? "" : ", ") + kSettingNames[i];
        }
        return names;
    }

    bool PageBoundary()
    {
        if (!Need(3, "page"))
            return false;
        if (in_.Byte(2) == 0x42) {  // ESC $B
            if (!InsidePage("end of page"))
                return false;
            // The sink sees EndPage only after a page was begun.
            inPage_ = false;
            sink_.EndPage();
            in_.Skip(3);
            return true;
        }
        if (in_.Byte(2) != 0x41)
            return Fail(in_.Offset(), "unknown ESC $ command");
        if (!Need(9, "start of page"))
            return false;
        // Start of page is nine fixed bytes, and anything else after ESC $A is malformed.
        if (!Matches({0x1B, 0x24, 0x41, 0x1B, 0x21, 0x41, 0x00, 0x00, 0x00}))
            return Fail(in_.Offset(), "malformed start of page");
        if (!OutsidePage("start of page"))
            return false;
        // A page needs every setting first, and Setting refuses settings once a page exists, so
        // the whole settings block precedes page 1 and no later page can change it.
        if (settingsSeen_ != kAllSettings)
            return Fail(in_.Offset(), "page without the whole settings block (missing: " + MissingSettings() + ")");
        inPage_ = true;
        // Page numbers start at 1, and the sink gets the updated count.
        ++job_.pages;
        sink_.BeginPage(job_.pages, job_);
        in_.Skip(9);
        return true;
    }

    bool Raster()
    {
        if (!Need(3, "raster"))
            return false;
        if (in_.Byte(2) == 0x42) {  // ESC *B 01 00: one blank line
            if (!Need(5, "blank line"))
                return false;
            if (in_.Byte(3) != 0x01 || in_.Byte(4) != 0x00)
                return Fail(in_.Offset(), "malformed blank line command");
            if (!InsidePage("blank line"))
                return false;
            // A blank line reaches the sink as a null pointer with count 0.
            sink_.Line(nullptr, 0, true);
            in_.Skip(5);
            return true;
        }
        if (in_.Byte(2) != 0x41)
            return Fail(in_.Offset(), "unknown ESC * command");
        return LineFrame();
    }

    bool LineFrame()
    {
        if (!Need(6, "line frame"))
            return false;
        if (in_.Byte(3) != 0x02)
            return Fail(in_.Offset(), "line frame of unknown kind");
        if (!InsidePage("line frame"))
            return false;
        // The payload length is bytes 4 and 5, little-endian. The whole frame is 6 + length bytes,
        // at most 65541, which the Input window can hold.
        const size_t length = Le16(in_.At() + 4);
        // Truncation is checked before decoding, so the payload pointer covers all of its length.
        if (!in_.Has(6 + length))
            return Fail(in_.Offset(), "truncated line frame");
        DecodeError payloadError;
        // line_ is reused for every frame; DecodePayload clears it first.
        if (!DecodePayload(in_.At() + 6, length, line_, payloadError))
            return Fail(in_.Offset() + 6 + payloadError.offset, "line frame payload: " + payloadError.message);
        // The pointer into line_ is valid only until the next frame is decoded.
        sink_.Line(line_.data(), line_.size(), false);
        in_.Skip(6 + length);
        return true;
    }
};

// Keeps every line: the in-memory form.
class CollectingSink : public StreamSink {
public:
    explicit CollectingSink(Stream &stream) : stream_(stream) {}
    // Each page starts a new Page. Line appends to the last one, which exists because Parser calls
    // Line only inside a page.
    void BeginPage(size_t, const JobInfo &) override { stream_.pages.emplace_back(); }
    void Line(const uint8_t *bytes, size_t count, bool blankCommand) override
    {
        Page &page = stream_.pages.back();
        // A blank-line command becomes an empty row.
        page.rows.emplace_back(bytes, bytes + count);
        if (blankCommand) {
            ++page.blankLines;
        } else {
            ++page.frames;
            // Only frames count toward the widest row; blank lines never widen it.
            page.widestRowBytes = std::max(page.widestRowBytes, count);
        }
    }

private:
    Stream &stream_;
};

}  // namespace

size_t FileSource::Read(uint8_t *buffer, size_t max)
{
    // A short or zero read is not a failure in itself; ferror tells an error apart from end of
    // file.
    const size_t got = fread(buffer, 1, max, file_);
    // Only the first error is kept, and EIO is used when errno is 0, so Failed stays true once
    // set.
    if (got == 0 && ferror(file_) && !errno_)
        errno_ = errno ? errno : EIO;
    return got;
}

std::string FileSource::FailureReason() const
{
    return strerror(errno_);
}

bool DecodeStream(ByteSource &source, StreamSink &sink, JobInfo &job, DecodeError &error)
{
    // The outputs are reset first, so nothing from an earlier call remains.
    job = JobInfo{};
    error = DecodeError{};
    Input in(source);
    return Parser(in, sink, job, error).Run();
}

// In memory no read can fail. The job fields are copied into the stream even when parsing stops on
// an error, along with the pages decoded up to that point.
bool DecodeStream(const uint8_t *data, size_t size, Stream &stream, DecodeError &error)
{
    stream = Stream{};
    error = DecodeError{};
    JobInfo job;
    Input in(data, size);
    CollectingSink sink(stream);
    const bool ok = Parser(in, sink, job, error).Run();
    stream.jobStart = job.jobStart;
    stream.settingsBlocks = job.settingsBlocks;
    stream.settings = job.settings;
    return ok;
}

// Control bytes 0x00 to 0x7E copy the next control + 1 bytes, and 0x82 to 0xFE repeat the
// following byte 257 − control times; 0x7F, 0x80, 0x81 and 0xFF are invalid. For example, 02 AA BB
// CC FD 00 gives AA BB CC 00 00 00 00.
bool DecodePayload(const uint8_t *data, size_t size, std::vector<uint8_t> &line, DecodeError &error)
{
    line.clear();
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at];
        if (control <= 0x7E) {
            const size_t count = control + 1u;
            // at < size here, so size - at - 1 is the number of bytes after the control byte and
            // cannot wrap.
            if (size - at - 1 < count) {
                error = {at, "literal run runs past the payload", false};
                return false;
            }
            line.insert(line.end(), data + at + 1, data + at + 1 + count);
            at += 1 + count;
        } else if (control >= 0x82 && control <= 0xFE) {
            // A repeat needs both its control byte and the byte to repeat.
            if (size - at < 2) {
                error = {at, "repeat run without its byte", false};
                return false;
            }
            // 0x82 gives the longest run, 127 bytes, and 0xFE the shortest, 3.
            line.insert(line.end(), 257u - control, data[at + 1]);
            at += 2;
        } else {
            char text[48];
            snprintf(text, sizeof text, "invalid control byte 0x%02X", control);
            // The offset is within the payload; LineFrame converts it to a stream offset.
            error = {at, text, false};
            return false;
        }
    }
    return true;
}

void SummarySink::BeginPage(size_t, const JobInfo &)
{
    // Each page's summary starts empty, with rows numbered from 0.
    page_ = PageSummary{};
    row_ = 0;
}

void SummarySink::Line(const uint8_t *bytes, size_t count, bool blankCommand)
{
    if (blankCommand) {
        ++page_.blankLines;
    } else {
        ++page_.frames;
        page_.widestRowBytes = std::max(page_.widestRowBytes, count);
        // A row has ink when any byte is nonzero; an empty frame has none.
        if (std::any_of(bytes, bytes + count, [](uint8_t b) { return b != 0; })) {
            if (page_.firstInkRow < 0)
                page_.firstInkRow = row_;
            // Rows count both frames and blank lines, so ink rows are positions within the page.
            page_.lastInkRow = row_;
        }
    }
    ++row_;
}

// Only exact dot sizes match; any other pair gives an empty name.
std::string PaperName(uint32_t width, uint32_t height)
{
    struct Named { uint32_t w, h; const char *name; };
    static const Named kNames[] = {
        {4960, 7016, "A4"}, {3512, 4958, "A5"}, {4958, 3512, "A5 landscape"},
        {4176, 5908, "B5 (ISO)"}, {5100, 6600, "Letter"},
    };
    for (const Named &n : kNames)
        if (n.w == width && n.h == height)
            return n.name;
    return "";
}

// libpng reports errors by long jump; each call that may fail has its own
// jump point, and the message is kept for the user.
struct PictureFile::Png {
    png_structp png = nullptr;
    png_infop info = nullptr;
    // PngError writes here before it jumps, up to the same 200 bytes.
    char message[200] = "";
};

namespace {

// Writes the message into the buffer given as the error pointer, using errno's description in
// place of libpng's "Write Error" when errno is set. It then jumps back to the setjmp in whichever
// wrapper made the failing call.
void PngError(png_structp png, png_const_charp message)
{
    auto *state = static_cast<char *>(png_get_error_ptr(png));
    const int saved = errno;
    if (saved && !strcmp(message, "Write Error"))
        snprintf(state, 200, "%s", strerror(saved));
    else
        snprintf(state, 200, "%s", message);
    png_longjmp(png, 1);
}

// Warnings are ignored.
void PngWarning(png_structp, png_const_charp) {}

bool PngStart(png_structp png, png_infop info, FILE *file, uint32_t width, uint32_t height)
{
    // setjmp has to sit in the function that calls libpng, because the jump needs that frame to be
    // alive. After an error, control returns here a second time with a nonzero value, which gives
    // false.
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_init_io(png, file);
    // One bit per pixel in grey with no interlacing, so a PNG row is exactly the packed bytes of
    // line_.
    png_set_IHDR(png, info, width, height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 23622, 23622, PNG_RESOLUTION_METER);  // 600 dpi
    png_write_info(png, info);
    // Inverting lets the in-memory rule that a set bit is black carry over to PNG unchanged.
    png_set_invert_mono(png);  // PNG grey: 0 is black
    return true;
}

bool PngRow(png_structp png, uint8_t *row)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_row(png, row);
    return true;
}

bool PngEnd(png_structp png)
{
    if (setjmp(png_jmpbuf(png)))
        return false;
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

PictureFile::~PictureFile()
{
    // Destroying an unfinished picture removes its temporary file.
    Abandon();
}

bool PictureFile::Fail(const std::string &why)
{
    // Keeps only the first error, so later failures that follow from it do not overwrite it;
    // always returns false.
    if (error_.empty())
        error_ = why;
    return false;
}

bool PictureFile::Open(const std::string &path, Format format, uint32_t width, uint32_t height)
{
    // Any picture still open is dropped along with its temporary file.
    Abandon();
    error_.clear();
    path_ = path;
    format_ = format;
    // Zero sizes become 1, so the picture and line_ are never empty.
    width_ = std::max<uint32_t>(width, 1);
    height_ = std::max<uint32_t>(height, 1);
    row_ = 0;
    // Bytes per row, rounded up: a width of 4960 gives 620, and a width of 10 gives 2.
    line_.assign((static_cast<size_t>(width_) + 7) / 8, 0);

    std::string pattern = path + ".XXXXXX";
    // mkstemp replaces the six X's with a unique suffix and creates the file with mode 0600. It
    // lies in the same directory as path, so the later rename does not cross file systems.
    const int fd = mkstemp(pattern.data());
    if (fd < 0)
        return Fail(strerror(errno));
    temporary_ = pattern;
    // The umask can only be read by setting it, so it is set to 0 and restored at once.
    const mode_t mask = umask(0);  // as a file made by fopen
    umask(mask);
    // Gives the file the permissions fopen would have: 0666 minus the umask.
    fchmod(fd, 0666 & ~mask);
    file_ = fdopen(fd, "wb");
    // The descriptor is closed here, and Abandon then removes the temporary file.
    if (!file_) {
        const int saved = errno;
        close(fd);
        Abandon();
        return Fail(strerror(saved));
    }
    if (format_ == Format::Pbm) {
        // A binary PBM header; the rows follow as raw packed bytes.
        if (fprintf(file_, "P4\n%u %u\n", width_, height_) < 0)
            return Fail(strerror(errno));
        return true;
    }
    png_ = new Png;
    // The message buffer becomes libpng's error pointer, which PngError writes to.
    png_->png = png_create_write_struct(PNG_LIBPNG_VER_STRING, png_->message, PngError, PngWarning);
    png_->info = png_->png ? png_create_info_struct(png_->png) : nullptr;
    // When png_create_write_struct fails, info stays null as well, so one check covers both.
    if (!png_->info)
        return Fail("out of memory");
    png_set_compression_level(png_->png, 1);  // mostly white pages: fast and still small
    if (!PngStart(png_->png, png_->info, file_, width_, height_))
        return Fail(png_->message);
    return true;
}

bool PictureFile::WriteRow()
{
    // Nothing is written before Open or after the first failure.
    if (!file_ || !error_.empty())
        return false;
    if (format_ == Format::Pbm) {
        if (fwrite(line_.data(), 1, line_.size(), file_) != line_.size())
            return Fail(strerror(errno));
        return true;
    }
    // Fail runs only when PngRow returns false, and it records the message PngError left.
    return PngRow(png_->png, line_.data()) || Fail(png_->message);
}

void PictureFile::Line(const uint8_t *bytes, size_t count)
{
    // Rows past the height or after an error are dropped silently; Finish and Error report the
    // failure.
    if (row_ >= height_ || !error_.empty())
        return;
    // Longer input is cut at the row's byte width; shorter input is padded with zero, white,
    // bytes.
    const size_t take = std::min(count, line_.size());
    std::copy_n(bytes, take, line_.begin());
    std::fill(line_.begin() + take, line_.end(), 0);
    // For a width of 10: 10 % 8 is 2, and the mask 0xFF << 6 truncates to 0xC0, keeping the two
    // leftmost bits of the last byte.
    if (width_ % 8)  // no ink past the right edge
        line_.back() &= static_cast<uint8_t>(0xFF << (8 - width_ % 8));
    WriteRow();
    // The row count advances even when the write failed; the recorded error then stops any further
    // writes.
    ++row_;
}

bool PictureFile::Finish()
{
    if (!file_)
        return Fail("no picture open");
    // The remaining rows are written white, so a page shorter than its paper still gives a picture
    // of full height.
    std::fill(line_.begin(), line_.end(), 0);
    while (row_ < height_ && error_.empty()) {
        WriteRow();
        ++row_;
    }
    // Each step runs only while no error has occurred, except fclose, which always runs so the
    // file gets closed.
    if (error_.empty() && format_ == Format::Png && !PngEnd(png_->png))
        Fail(png_->message);
    if (error_.empty() && fflush(file_) != 0)
        Fail(strerror(errno));
    // file_ is cleared before fclose, so Abandon never closes it a second time, whatever fclose
    // returns.
    FILE *file = file_;
    file_ = nullptr;
    if (fclose(file) != 0)
        Fail(strerror(errno));
    // Only a picture that is complete, flushed and closed is renamed into place.
    if (error_.empty() && rename(temporary_.c_str(), path_.c_str()) != 0)
        Fail(strerror(errno));
    if (!error_.empty()) {
        // On any error, Abandon deletes the temporary file, leaving nothing at path.
        Abandon();
        return false;
    }
    // Clearing the name first keeps Abandon from unlinking the renamed file, while Abandon still
    // frees the libpng state.
    temporary_.clear();
    Abandon();
    return true;
}

void PictureFile::Abandon()
{
    // Each part is released only if present and then reset, so a repeated call does nothing more.
    if (png_) {
        // The info pointer is passed only if it was created.
        png_destroy_write_struct(&png_->png, png_->info ? &png_->info : nullptr);
        delete png_;
        png_ = nullptr;
    }
    if (file_) {
        fclose(file_);
        file_ = nullptr;
    }
    if (!temporary_.empty()) {
        unlink(temporary_.c_str());
        temporary_.clear();
    }
}

}  // namespace vx
