// SPDX-License-Identifier: MIT
// The texture atlas: 18 seamless 240 x 240 material tiles, 6 columns by 3 rows (tile m at
// x = 240 (m mod 6), y = 240 (m div 6)), reduced to an 8-bit picture whose 256-entry colour
// table starts and ends with the ten fixed system colours. The same table serves the 8 x 8
// palette picture, whose pixels are all index 255.
#pragma once

#include <vector>

#include "image.h"

namespace img {

constexpr int kTileSize = 240;
constexpr int kTileCount = 18;
constexpr int kAtlasColumns = 6;

// The mean colour each tile is made to have; tiles 12 to 17 are greys.
Rgb TileAverage(int tile);
// One tile in full colour, its mean matched to TileAverage.
Canvas MakeTile(int tile);
// The ten fixed colours at the start and the ten at the end of the table.
std::vector<Colour8> HeadColours();
std::vector<Colour8> TailColours();
// The whole atlas as an indexed picture with its 256-entry table.
Indexed MakeAtlas();
// The 8 x 8 picture of index 255 with the given table.
Indexed MakePalettePicture(const std::vector<Colour8>& table);

}  // namespace img
