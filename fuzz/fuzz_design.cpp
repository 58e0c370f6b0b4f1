// SPDX-License-Identifier: MIT
// The board design file reader: a whole block is taken with every tile in range, anything less
// changes nothing.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "presentation/boardstyle.h"
#include "presentation/designfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzPath("design.Brd");
  WriteInput(path, data, size);

  CBoardStyle style;
  uint8_t before[CStyleBlock::BLOCK_SIZE];
  style.GetBytes(before);
  const bool opened = OpenDesignFile(path.c_str(), style).ok();
  Check(opened == (size >= CStyleBlock::BLOCK_SIZE));

  uint8_t after[CStyleBlock::BLOCK_SIZE];
  style.GetBytes(after);
  if (!opened) {
    Check(std::memcmp(before, after, sizeof after) == 0);
    return 0;
  }
  for (const StyleEntry& entry : style.entries) {
    Check(entry.material >= MATERIAL_NONE && entry.material < MATERIAL_COUNT);
  }
  // Every byte is taken as it was, but a material with no tile, which reads as the colour.
  uint8_t expected[CStyleBlock::BLOCK_SIZE];
  std::memcpy(expected, data, sizeof expected);
  for (int k = 0; k < STYLE_ENTRY_COUNT; ++k) {
    uint8_t* material = expected + 8 + 72 * k;
    int32_t value;
    std::memcpy(&value, material, 4);
    if (value < MATERIAL_NONE || value >= MATERIAL_COUNT) {
      std::memset(material, 0xFF, 4);
    }
  }
  Check(std::memcmp(expected, after, sizeof after) == 0);
  return 0;
}
