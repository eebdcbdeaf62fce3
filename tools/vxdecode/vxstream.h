// Reader of the VX-3000 command stream: checks its grammar strictly and
// hands on every page line as it is decoded, so that memory stays bounded by
// one line whatever the stream's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace vx {

struct Settings {
    std::optional<int> paperWeight;   // level, i.e. command byte - 0x10
    std::optional<int> density;
    std::optional<int> renderType;    // raw command byte
    std::optional<int> inputBin;
    std::optional<uint32_t> paperWidth;   // dots
    std::optional<uint32_t> paperHeight;
    bool resolution = false;
    std::optional<int> copies;
    bool copiesCheckOk = false;       // a wrong check value is a grammar error
    uint16_t copiesCheck = 0;
};

// What a whole stream holds apart from its page lines.
struct JobInfo {
    bool jobStart = false;
    int settingsBlocks = 0;   // a settings block starts with the paper weight command
    Settings settings;
    size_t pages = 0;          // pages begun
    uint64_t bytes = 0;        // stream bytes read
};

struct DecodeError {
    uint64_t offset = 0;
    std::string message;
    bool readFailed = false;   // the input could not be read (not a grammar error)
};

// Receives the stream's pages in order. Job start and the whole settings
// block always come before the first BeginPage.
class StreamSink {
public:
    virtual ~StreamSink() = default;
    virtual void BeginPage(size_t number, const JobInfo &job) { (void)number, (void)job; }
    // One line of the page: the decoded line frame (a set bit is black; bytes
    // past its end are white), or count 0 for a blank-line command.
    virtual void Line(const uint8_t *bytes, size_t count, bool blankCommand)
    {
        (void)bytes, (void)count, (void)blankCommand;
    }
    virtual void EndPage() {}
};

// Where the stream's bytes come from.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Up to max bytes; 0 at the end or on failure (then Failed() is true).
    virtual size_t Read(uint8_t *buffer, size_t max) = 0;
    virtual bool Failed() const { return false; }
    virtual std::string FailureReason() const { return ""; }
};

class FileSource : public ByteSource {
public:
    explicit FileSource(FILE *file) : file_(file) {}
    size_t Read(uint8_t *buffer, size_t max) override;
    bool Failed() const override { return errno_ != 0; }
    std::string FailureReason() const override;

private:
    FILE *file_;
    int errno_ = 0;
};

// Reads the stream from source and checks it. False with the byte offset and
// reason of the first grammar error (or a read failure); the lines before it
// have reached the sink. Holds one line and a window of input at a time.
bool DecodeStream(ByteSource &source, StreamSink &sink, JobInfo &job, DecodeError &error);

// Decodes one run-length encoded payload; on failure sets error (offset
// within the payload) and returns false.
bool DecodePayload(const uint8_t *data, size_t size, std::vector<uint8_t> &line, DecodeError &error);

// A whole stream in memory, every line kept: for tests and small streams.
struct Page {
    std::vector<std::vector<uint8_t>> rows;  // empty rows are blank-line commands
    size_t frames = 0;
    size_t blankLines = 0;
    size_t widestRowBytes = 0;
};

struct Stream {
    bool jobStart = false;
    int settingsBlocks = 0;
    Settings settings;
    std::vector<Page> pages;
};

bool DecodeStream(const uint8_t *data, size_t size, Stream &stream, DecodeError &error);

// What vxdecode tells of a page: counts, widest line and the rows with ink.
struct PageSummary {
    size_t frames = 0, blankLines = 0, widestRowBytes = 0;
    long firstInkRow = -1, lastInkRow = -1;
};

class SummarySink : public StreamSink {
public:
    void BeginPage(size_t number, const JobInfo &job) override;
    void Line(const uint8_t *bytes, size_t count, bool blankCommand) override;
    const PageSummary &Current() const { return page_; }

private:
    PageSummary page_;
    long row_ = 0;
};

// The usual name of a paper size in dots, or "" when it has none.
std::string PaperName(uint32_t width, uint32_t height);

// A page drawn line by line into a picture file of the paper's size (PBM's
// convention in memory: 8 dots a byte, most significant bit first, a set bit
// black). The picture is written under a temporary name and renamed when
// whole, so a picture that cannot be written leaves no file behind.
class PictureFile {
public:
    enum class Format { Png, Pbm };
    PictureFile() = default;
    ~PictureFile();
    PictureFile(const PictureFile &) = delete;
    PictureFile &operator=(const PictureFile &) = delete;

    bool Open(const std::string &path, Format format, uint32_t width, uint32_t height);
    // One line (bytes past the end are white; past the width, the height,
    // or after a failure, nothing is drawn).
    void Line(const uint8_t *bytes, size_t count);
    // Fills the rest white and puts the picture in place. False with Error().
    bool Finish();
    // Drops the picture (no file is left).
    void Abandon();
    const std::string &Error() const { return error_; }

private:
    struct Png;
    Format format_ = Format::Png;
    std::string path_, temporary_, error_;
    FILE *file_ = nullptr;
    Png *png_ = nullptr;
    uint32_t width_ = 0, height_ = 0, row_ = 0;
    std::vector<uint8_t> line_;

    bool WriteRow();
    bool Fail(const std::string &why);
};

}  // namespace vx
