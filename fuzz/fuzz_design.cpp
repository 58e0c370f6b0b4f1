// SPDX-License-Identifier: MIT
// The board design file reader: a block of exactly a design's size whose every field the
// designer can make is taken byte for byte; anything else changes nothing.
#include <cstring>
#include <string>

#include "fuzz_support.h"
#include "records/boardstyle.h"
#include "records/designfile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = FuzzPath("design.Brd");
  WriteInput(path, data, size);

  CBoardStyle style;
  uint8_t before[CStyleBlock::BLOCK_SIZE];
  style.GetBytes(before);
  const bool opened = OpenDesignFile(path.c_str(), style).ok();
  Check(opened == (size == CStyleBlock::BLOCK_SIZE && CStyleBlock::IsDesignable(data)));

  uint8_t after[CStyleBlock::BLOCK_SIZE];
  style.GetBytes(after);
  Check(std::memcmp(opened ? data : before, after, sizeof after) == 0);
  return 0;
}
