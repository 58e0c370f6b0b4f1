// SPDX-License-Identifier: MIT
// The small file wrapper that match files and board design files are read and written with.
// A file opened for writing is written to a temporary file beside the target and renamed over
// it only when every write and the close succeeded, so a failed save leaves the old file whole.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

class CDataFile {
 public:
  // Open flags.
  static constexpr unsigned modeRead = 0x0000;
  static constexpr unsigned modeWrite = 0x0001;
  static constexpr unsigned shareDenyNone = 0x0040;
  static constexpr unsigned modeCreate = 0x1000;

  CDataFile(const char* path, unsigned flags);
  CDataFile(const CDataFile&) = delete;
  CDataFile& operator=(const CDataFile&) = delete;
  virtual ~CDataFile();

  // True only when `length` bytes were read; the bytes read are in `buffer` either way.
  bool ReadExact(void* buffer, size_t length);
  bool Write(const void* buffer, size_t length);
  // Writing: flushes, syncs and renames the temporary file over the target. False when not
  // open or on any error (the temporary file is then removed).
  bool Close();

  bool isOpen = false;

 private:
  std::FILE* file = nullptr;
  bool writing = false;
  bool failed = false;
  std::string path;
  std::string tempPath;
};
