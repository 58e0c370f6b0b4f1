// SPDX-License-Identifier: MIT
// Colour reduction: an adaptive colour table around fixed entries, and the mapping of a
// picture onto a table with ordered (8 x 8 Bayer) dithering. Because the dither depends only
// on the pixel position modulo 8, a periodic picture whose period is a multiple of 8 stays
// periodic after the mapping.
#pragma once

#include <vector>

#include "image.h"

namespace img {

// A table of head.size() + free + tail.size() colours: head, then `free` colours chosen for
// the picture (median cut refined by k-means, with the fixed entries taking part in the
// assignment), then tail. All entries of the result are distinct.
std::vector<Colour8> BuildTable(const Canvas& picture, const std::vector<Colour8>& head,
                                const std::vector<Colour8>& tail, int free);

// Each pixel becomes the index of the nearest table colour after adding a position-dependent
// offset of up to +-ditherAmplitude / 2 to each component (0 means no dithering).
Indexed MapToTable(const Canvas& picture, const std::vector<Colour8>& table, float ditherAmplitude);

}  // namespace img
