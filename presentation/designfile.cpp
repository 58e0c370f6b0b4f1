// SPDX-License-Identifier: MIT
#include "presentation/designfile.h"

#include "presentation/boardstyle.h"
#include "records/datafile.h"

bool SaveDesignFile(const char* path, const CBoardStyle& style) {
  uint8_t block[CStyleBlock::BLOCK_SIZE];
  style.GetBytes(block);
  CDataFile file(path, CDataFile::modeCreate | CDataFile::modeWrite | CDataFile::shareDenyNone);
  bool ok = file.Write(block, sizeof block);
  return file.Close() && ok;
}

// The bytes go into a block of their own first: a short file leaves the look as it was.
bool OpenDesignFile(const char* path, CBoardStyle& style) {
  CDataFile file(path, CDataFile::modeRead | CDataFile::shareDenyNone);
  uint8_t block[CStyleBlock::BLOCK_SIZE];
  if (!file.ReadExact(block, sizeof block)) {
    return false;
  }
  style.SetBytes(block);
  return true;
}
