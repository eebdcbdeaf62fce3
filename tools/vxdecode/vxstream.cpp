#include "vxstream.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <png.h>

namespace vx {

namespace {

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

unsigned Le16(const uint8_t *at)
{
    return at[0] | (at[1] << 8);
}

// Walks the stream one command at a time.
class Parser {
public:
    Parser(const uint8_t *data, size_t size, Stream &stream, DecodeError &error)
        : data_(data), size_(size), stream_(stream), error_(error) {}

    bool Run()
    {
        while (pos_ < size_) {
            if (!Command())
                return false;
        }
        if (page_)
            return Fail(size_, "stream ends inside a page (no end-of-page command)");
        return true;
    }

private:
    const uint8_t *data_;
    size_t size_;
    Stream &stream_;
    DecodeError &error_;
    size_t pos_ = 0;
    Page *page_ = nullptr;

    bool Fail(size_t offset, const std::string &message)
    {
        error_.offset = offset;
        error_.message = message;
        return false;
    }

    bool Has(size_t count) const { return size_ - pos_ >= count; }

    bool Matches(std::initializer_list<uint8_t> bytes) const
    {
        if (!Has(bytes.size()))
            return false;
        return std::equal(bytes.begin(), bytes.end(), data_ + pos_);
    }

    // Checks that a command of `length` bytes is complete.
    bool Need(size_t length, const char *name)
    {
        if (Has(length))
            return true;
        return Fail(pos_, std::string("truncated ") + name + " command");
    }

    bool OutsidePage(const char *name)
    {
        if (!page_)
            return true;
        return Fail(pos_, std::string(name) + " inside a page");
    }

    bool InsidePage(const char *name)
    {
        if (page_)
            return true;
        return Fail(pos_, std::string(name) + " outside a page");
    }

    bool Command()
    {
        const uint8_t first = data_[pos_];
        if (first == 0x1C)
            return SettingLevel();
        if (first != 0x1B || !Has(2))
            return Fail(pos_, Has(2) || first != 0x1B ? "unknown command" : "truncated command");
        switch (data_[pos_ + 1]) {
        case 0x26: return Ampersand();
        case 0x25: return JobStartLanguage();
        case 0x78: return PaperSize();
        case 0x24: return PageBoundary();
        case 0x2A: return Raster();
        default: return Fail(pos_, "unknown command");
        }
    }

    // FS 0x16 n "B" level: paper weight (1), density (2), render type (3).
    bool SettingLevel()
    {
        if (!Need(5, "setting"))
            return false;
        if (data_[pos_ + 1] != 0x16 || data_[pos_ + 3] != 0x42)
            return Fail(pos_, "unknown command");
        if (!OutsidePage("setting"))
            return false;
        const int value = data_[pos_ + 4];
        switch (data_[pos_ + 2]) {
        case 0x01:
            ++stream_.settingsBlocks;
            stream_.settings.paperWeight = value - 0x10;
            break;
        case 0x02: stream_.settings.density = value - 0x10; break;
        case 0x03: stream_.settings.renderType = value; break;
        default: return Fail(pos_, "unknown setting");
        }
        pos_ += 5;
        return true;
    }

    bool Ampersand()
    {
        if (!Need(3, "ESC &"))
            return false;
        switch (data_[pos_ + 2]) {
        case 0x42:  // ESC &B: job start
            if (!OutsidePage("job start"))
                return false;
            stream_.jobStart = true;
            pos_ += 3;
            return true;
        case 0x41: return TrayOrResolution();
        case 0x6C: return Copies();
        default: return Fail(pos_, "unknown command");
        }
    }

    bool TrayOrResolution()
    {
        if (!OutsidePage("setting"))
            return false;
        if (Matches({0x1B, 0x26, 0x41, 0x01, 0x00})) {
            if (!Need(6, "input tray"))
                return false;
            stream_.settings.inputBin = data_[pos_ + 5];
            pos_ += 6;
            return true;
        }
        if (Matches({0x1B, 0x26, 0x41, 0x03, 0x00, 0x00, 0x00})) {
            stream_.settings.resolution = true;
            pos_ += 7;
            return true;
        }
        return Need(7, "ESC &A") && Fail(pos_, "unknown ESC &A command");
    }

    bool Copies()
    {
        if (!Need(7, "copies") || !OutsidePage("copies"))
            return false;
        Settings &s = stream_.settings;
        s.copies = static_cast<int>(Le16(data_ + pos_ + 3));
        s.copiesCheck = static_cast<uint16_t>(Le16(data_ + pos_ + 5));
        s.copiesCheckOk = Crc16Xmodem(data_ + pos_, 5) == s.copiesCheck;
        pos_ += 7;
        return true;
    }

    bool JobStartLanguage()
    {
        if (!Matches({0x1B, 0x25, 0x2D, 0x39, 0x38, 0x37, 0x36, 0x35, 0x58}))
            return Has(9) ? Fail(pos_, "unknown ESC % command") : Fail(pos_, "truncated ESC % command");
        if (!OutsidePage("job start"))
            return false;
        pos_ += 9;
        return true;
    }

    bool PaperSize()
    {
        if (!Need(8, "paper size") || !OutsidePage("paper size"))
            return false;
        if (data_[pos_ + 4] != 0x1B || data_[pos_ + 5] != 0x79)
            return Fail(pos_, "paper width without height");
        stream_.settings.paperWidth = Le16(data_ + pos_ + 2);
        stream_.settings.paperHeight = Le16(data_ + pos_ + 6);
        pos_ += 8;
        return true;
    }

    bool PageBoundary()
    {
        if (!Need(3, "page"))
            return false;
        if (data_[pos_ + 2] == 0x42) {  // ESC $B
            if (!InsidePage("end of page"))
                return false;
            page_ = nullptr;
            pos_ += 3;
            return true;
        }
        if (data_[pos_ + 2] != 0x41)
            return Fail(pos_, "unknown ESC $ command");
        if (!Need(9, "start of page"))
            return false;
        if (!Matches({0x1B, 0x24, 0x41, 0x1B, 0x21, 0x41, 0x00, 0x00, 0x00}))
            return Fail(pos_, "malformed start of page");
        if (!OutsidePage("start of page"))
            return false;
        stream_.pages.emplace_back();
        page_ = &stream_.pages.back();
        pos_ += 9;
        return true;
    }

    bool Raster()
    {
        if (!Need(3, "raster"))
            return false;
        if (data_[pos_ + 2] == 0x42) {  // ESC *B 01 00: one blank line
            if (!Need(5, "blank line"))
                return false;
            if (data_[pos_ + 3] != 0x01 || data_[pos_ + 4] != 0x00)
                return Fail(pos_, "malformed blank line command");
            if (!InsidePage("blank line"))
                return false;
            page_->rows.emplace_back();
            ++page_->blankLines;
            pos_ += 5;
            return true;
        }
        if (data_[pos_ + 2] != 0x41)
            return Fail(pos_, "unknown ESC * command");
        return LineFrame();
    }

    bool LineFrame()
    {
        if (!Need(6, "line frame"))
            return false;
        if (data_[pos_ + 3] != 0x02)
            return Fail(pos_, "line frame of unknown kind");
        if (!InsidePage("line frame"))
            return false;
        const size_t length = Le16(data_ + pos_ + 4);
        if (!Has(6 + length))
            return Fail(pos_, "truncated line frame");
        std::vector<uint8_t> line;
        DecodeError payloadError;
        if (!DecodePayload(data_ + pos_ + 6, length, line, payloadError))
            return Fail(pos_ + 6 + payloadError.offset, "line frame payload: " + payloadError.message);
        page_->widestRowBytes = std::max(page_->widestRowBytes, line.size());
        page_->rows.push_back(std::move(line));
        ++page_->frames;
        pos_ += 6 + length;
        return true;
    }
};

}  // namespace

bool DecodePayload(const uint8_t *data, size_t size, std::vector<uint8_t> &line, DecodeError &error)
{
    line.clear();
    size_t at = 0;
    while (at < size) {
        const uint8_t control = data[at];
        if (control <= 0x7E) {
            const size_t count = control + 1u;
            if (size - at - 1 < count) {
                error = {at, "literal run runs past the payload"};
                return false;
            }
            line.insert(line.end(), data + at + 1, data + at + 1 + count);
            at += 1 + count;
        } else if (control >= 0x82 && control <= 0xFE) {
            if (size - at < 2) {
                error = {at, "repeat run without its byte"};
                return false;
            }
            line.insert(line.end(), 257u - control, data[at + 1]);
            at += 2;
        } else {
            char text[48];
            snprintf(text, sizeof text, "invalid control byte 0x%02X", control);
            error = {at, text};
            return false;
        }
    }
    return true;
}

bool DecodeStream(const uint8_t *data, size_t size, Stream &stream, DecodeError &error)
{
    stream = Stream{};
    return Parser(data, size, stream, error).Run();
}

Bitmap RenderPage(const Page &page, uint32_t width, uint32_t height)
{
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.bits.assign(bitmap.RowBytes() * height, 0);
    const size_t rows = std::min<size_t>(page.rows.size(), height);
    for (size_t y = 0; y < rows; ++y) {
        const std::vector<uint8_t> &row = page.rows[y];
        const size_t bytes = std::min(row.size(), bitmap.RowBytes());
        std::copy_n(row.begin(), bytes, bitmap.bits.begin() + y * bitmap.RowBytes());
        if (width % 8 && bytes == bitmap.RowBytes())  // no ink past the right edge
            bitmap.bits[y * bitmap.RowBytes() + bytes - 1] &= static_cast<uint8_t>(0xFF << (8 - width % 8));
    }
    return bitmap;
}

bool WritePbm(const Bitmap &bitmap, const std::string &path)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    fprintf(file, "P4\n%u %u\n", bitmap.width, bitmap.height);
    const bool ok = fwrite(bitmap.bits.data(), 1, bitmap.bits.size(), file) == bitmap.bits.size();
    return fclose(file) == 0 && ok;
}

bool WritePng(const Bitmap &bitmap, const std::string &path)
{
    FILE *file = fopen(path.c_str(), "wb");
    if (!file)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, bitmap.width, bitmap.height, 1, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_pHYs(png, info, 23622, 23622, PNG_RESOLUTION_METER);  // 600 dpi
    png_write_info(png, info);
    png_set_invert_mono(png);  // PNG grey: 0 is black
    for (uint32_t y = 0; y < bitmap.height; ++y)
        png_write_row(png, bitmap.bits.data() + y * bitmap.RowBytes());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return fclose(file) == 0;
}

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

}  // namespace vx
