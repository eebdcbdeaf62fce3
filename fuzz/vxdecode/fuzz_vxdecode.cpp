// Fuzz target: arbitrary bytes as a VX-3000 stream through vxdecode's parser,
// pictures off. The stream is read in small pieces through the bounded input
// window (as vxdecode reads a file or a pipe) and again whole from memory:
// both readings must agree on the verdict, the offset and the pages.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vxstream.h"

namespace {

class PieceSource : public vx::ByteSource {
public:
    PieceSource(const uint8_t *data, size_t size, size_t piece) : data_(data), size_(size), piece_(piece) {}
    size_t Read(uint8_t *buffer, size_t max) override
    {
        const size_t count = std::min({max, piece_, size_ - pos_});
        memcpy(buffer, data_ + pos_, count);
        pos_ += count;
        return count;
    }

private:
    const uint8_t *data_;
    size_t size_, pos_ = 0, piece_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PieceSource source(data, size, 1 + (size ? data[size - 1] % 61 : 0));
    vx::SummarySink summary;
    vx::JobInfo job;
    vx::DecodeError windowed;
    const bool ok = vx::DecodeStream(source, summary, job, windowed);

    vx::Stream whole;
    vx::DecodeError inMemory;
    const bool okWhole = vx::DecodeStream(data, size, whole, inMemory);

    if (ok != okWhole || job.pages != whole.pages.size() || job.settingsBlocks != whole.settingsBlocks) {
        fprintf(stderr, "readings differ: %d/%d, pages %zu/%zu\n", ok, okWhole, job.pages, whole.pages.size());
        abort();
    }
    if (!ok && (windowed.offset != inMemory.offset || windowed.message != inMemory.message || windowed.readFailed)) {
        fprintf(stderr, "errors differ: %llu %s / %llu %s\n", static_cast<unsigned long long>(windowed.offset),
                windowed.message.c_str(), static_cast<unsigned long long>(inMemory.offset), inMemory.message.c_str());
        abort();
    }
    if (!ok && windowed.offset > size)
        abort();
    if (ok && (job.bytes != size || !job.jobStart))
        abort();
    return 0;
}
