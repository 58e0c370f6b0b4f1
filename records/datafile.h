// SPDX-License-Identifier: MIT
// The small file wrapper that match files, board design files and the settings file are read
// and written with. Only plain files are read or replaced: a folder, a pipe or a device in the
// file's place is refused at the open, so that nothing waits on it or replaces it.
//
// Writing goes to a temporary file "<name>.tmp-<pid>-<n>" beside the target, which is renamed
// over the target only when every write and the close succeeded: a failed save leaves the old
// file whole and removes its temporary file. A target that is a symbolic link is written
// through: the file that the link names is replaced, and the link stays. Before each save, the
// temporary files of that target whose writing process no longer runs are removed.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "records/fileresult.h"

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
  ~CDataFile();

  // True only when `length` bytes were read; the bytes read are in `buffer` either way.
  [[nodiscard]] bool ReadExact(void* buffer, size_t length);
  // Reads up to `length` bytes and returns how many; fewer at the end of the file or on an
  // error (which closes the file and shows in Status()).
  size_t Read(void* buffer, size_t length);
  // False when not open for writing or on a failure, which also closes the file and stays in
  // Status(): a writer may write on and look at Status() once, after Close().
  [[nodiscard]] bool Write(const void* buffer, size_t length);
  // Writing: flushes, syncs and renames the temporary file over the target. False when not
  // open or on any error (the temporary file is then removed).
  [[nodiscard]] bool Close();

  // Success, or the first failure of the open, a read, a write or the close, with the path.
  const CFileResult& Status() const { return status; }

  bool isOpen = false;

 private:
  void Fail(int error);

  std::FILE* file = nullptr;
  bool writing = false;
  bool failed = false;
  std::string path;      // as given
  std::string target;    // the file replaced when writing: the path with its links followed
  std::string tempPath;  // the temporary file while writing
  CFileResult status;
};

// Removes the temporary files "<name>.tmp-<pid>-<n>" beside `target` that no running process
// is writing: those of processes that have ended, and those of this process that no open
// CDataFile holds. Anything else beside the target stays.
void RemoveStaleTemporaries(const std::string& target);
