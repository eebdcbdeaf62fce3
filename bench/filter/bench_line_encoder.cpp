// Throughput of the line encoder on the kinds of line a page is made of, at
// the width of an A4 line (4960 dots, 620 bytes).
#include <benchmark/benchmark.h>

#include <random>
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

void EncodeLines(benchmark::State &state, std::vector<unsigned char> line)
{
    std::vector<unsigned char> out(2 * line.size());
    for (auto _ : state) {
        benchmark::DoNotOptimize(EncodeLine(line.data(), static_cast<uint32_t>(line.size()), out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * line.size()));
}

}  // namespace

BENCHMARK_CAPTURE(EncodeLines, Text, TextLine());
BENCHMARK_CAPTURE(EncodeLines, Blank, std::vector<unsigned char>(kLineBytes, 0xFF));
BENCHMARK_CAPTURE(EncodeLines, Black, std::vector<unsigned char>(kLineBytes, 0x00));
BENCHMARK_CAPTURE(EncodeLines, Halftone, HalftoneLine());

BENCHMARK_MAIN();
