// What the VX-3000 is told for an IPP job: its media, darkness and media type
// turned into the settings the stream writer sends. No PAPPL calls here, so
// that the rules can be tested alone.
#pragma once

#include <cstdint>
#include <cups/raster.h>
#include <string>

namespace vx3000 {

// The printer's six density levels; PAPPL's 0..100 darkness scale is cut into
// six steps of 20 (0, 20, 40, 60, 80, 100).
constexpr int kDensityLevels = 6;
constexpr int kDefaultDensityLevel = 2;
constexpr int kDefaultDarknessConfigured = 40;  // level 2 on PAPPL's scale

// The printer's level for a configured darkness (0..100) adjusted by a job's
// print-darkness (-100..100): the sum, clamped to 0..100, to the nearest step.
int DensityLevel(int darknessConfigured, int printDarkness);

// PaperWeight level for a PWG media type: 0 thin, 1 plain, 2 thick, 3 heavy;
// an unknown or empty type prints as plain paper.
int PaperWeightLevel(const std::string &mediaType);

// Hardware margins: 12 pt on every side, in hundredths of millimetres.
constexpr int kMarginHundredthsMm = 423;

// Custom sizes: the paper command has 16 bits of 600 dpi dots a side
// (65535 dots = 277.4 cm); the smallest is a 3 x 5 inch card.
constexpr int kMinCustomWidth = 7620, kMinCustomLength = 12700;      // hundredths of mm
constexpr int kMaxCustomWidth = 277432, kMaxCustomLength = 277432;   // 65535 dots, rounded down

// The page header the stream writer reads, for a page of width x height dots
// at 600 dpi on paper of sizeWidth x sizeLength hundredths of millimetres,
// with the copies the printer is to make. The paper's whole-point PageSize is
// the one the PPD gives for its sizes, so the paper command is the filter's.
cups_page_header2_t WriterHeader(uint32_t width, uint32_t height, int sizeWidth, int sizeLength, int copies);

}  // namespace vx3000
