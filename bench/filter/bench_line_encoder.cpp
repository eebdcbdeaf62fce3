// Throughput of the line encoder on the kinds of line a page is made of, at
// the width of an A4 line (4960 dots, 620 bytes), through each encoder path
// this processor runs (EncodeLines/<line>/<path>).
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "line_encoder.h"

namespace {

constexpr size_t kLineBytes = 620;

std::vector<unsigned char> TextLine()
{
    // Glyph strokes: short stretches of ink between white gaps, white margins.
    std::vector<unsigned char> line(kLineBytes, 0xFF);
    std::mt19937 random(11);
    for (size_t x = 50; x < 560; x += 3 + random() % 6)
        line[x] = static_cast<unsigned char>(random() | 0x81);
    return line;
}

std::vector<unsigned char> HalftoneLine()
{
    std::vector<unsigned char> line(kLineBytes);
    std::mt19937 random(12);
    for (unsigned char &byte : line)
        byte = static_cast<unsigned char>(random());
    return line;
}

void EncodeLines(benchmark::State &state, const std::vector<unsigned char> &line, EncoderPath path)
{
    std::vector<unsigned char> out(2 * line.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeLineWith(path, line.data(), static_cast<uint32_t>(line.size()), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

}  // namespace

int main(int argc, char **argv)
{
    static const std::pair<const char *, std::vector<unsigned char>> kLines[] = {
        {"Text", TextLine()},
        {"Blank", std::vector<unsigned char>(kLineBytes, 0xFF)},
        {"Black", std::vector<unsigned char>(kLineBytes, 0x00)},
        {"Halftone", HalftoneLine()},
    };
    for (const auto &[name, line] : kLines)
        for (EncoderPath path : {EncoderPath::Portable, EncoderPath::Sse2, EncoderPath::Avx2})
            if (EncoderPathRuns(path))
                benchmark::RegisterBenchmark(
                    (std::string("EncodeLines/") + name + "/" + EncoderPathName(path)).c_str(),
                    [&line = line, path](benchmark::State &state) { EncodeLines(state, line, path); });
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
