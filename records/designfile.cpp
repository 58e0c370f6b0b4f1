// SPDX-License-Identifier: MIT
#include "records/designfile.h"

#include <cassert>
#include <string>

#include "records/boardstyle.h"
#include "records/datafile.h"

CFileResult SaveDesignFile(const char* path, const CBoardStyle& style) {
  uint8_t block[CStyleBlock::BLOCK_SIZE];
  style.GetBytes(block);
  CDataFile file(path, CDataFile::modeCreate | CDataFile::modeWrite | CDataFile::shareDenyNone);
  const bool saved = file.Write(block, sizeof block) && file.Close();
  assert(saved == file.Status().ok());
  static_cast<void>(saved);  // Status() says why, with the path
  return file.Status();
}

// The bytes go into a block of their own first: a file that is refused leaves the look as it
// was. One byte more than a design is asked for, so that a longer file shows itself.
CFileResult OpenDesignFile(const char* filePath, CBoardStyle& style) {
  const std::string path = filePath ? filePath : "";
  CDataFile file(path.c_str(), CDataFile::modeRead | CDataFile::shareDenyNone);
  if (!file.isOpen) {
    return file.Status();
  }
  uint8_t block[CStyleBlock::BLOCK_SIZE + 1];
  const size_t got = file.Read(block, sizeof block);
  if (!file.Status().ok()) {
    return file.Status();
  }
  if (got != CStyleBlock::BLOCK_SIZE || !CStyleBlock::IsDesignable(block)) {
    return CFileResult::Failure(path, EFileProblem::NOT_DESIGN_FILE);
  }
  style.SetBytes(block);
  return CFileResult::Success(path);
}
