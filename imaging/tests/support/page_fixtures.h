// Pages for tests and benchmarks: random runs, text set in a blocky 5 × 7 type at about 11 pt
// on a fine fax page, a business letter, a blank page and a halftone-like dither.
#pragma once

#include <cstdint>

#include "pelmar/imaging/page_image.h"

namespace pelmar::imaging::fixtures {

// Runs of random length (1 … 2 × meanRun) in alternating colours, rows independent.
PageImage randomPage(int width, int height, uint32_t seed, int meanRun = 8);
// Every row a different mix of single pixels and runs: the worst case for coding.
PageImage alternatingPage(int width, int height);
// Full lines of text from margin to margin, top to bottom.
PageImage denseTextPage(int width = kFaxWidth, int height = 2200, uint32_t seed = 1);
// Letterhead, address block, a few paragraphs and a signature: mostly white.
PageImage businessLetterPage(int width = kFaxWidth, int height = 2200);
PageImage blankPage(int width = kFaxWidth, int height = 2200);
// An ordered 4 × 4 dither of a left-to-right and top-to-bottom gradient.
PageImage halftonePage(int width = kFaxWidth, int height = 2200);

}  // namespace pelmar::imaging::fixtures
