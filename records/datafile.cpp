// SPDX-License-Identifier: MIT
#include "records/datafile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace {

// Creates a new, empty file beside `target` for the replacement and returns its descriptor, or
// -1. The name is unique in the process and among processes; O_EXCL never reuses a file that is
// already there. The mode 0666 goes through the umask, like any newly created file.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  return -1;
}

// Makes a finished rename durable: syncs the directory that holds `target`. A failure here
// does not undo the rename, so it is not reported.
void SyncDirectoryOf(const std::string& target) {
  std::string::size_type slash = target.rfind('/');
  std::string dir = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

}  // namespace

CDataFile::CDataFile(const char* filePath, unsigned flags) : path(filePath ? filePath : "") {
  if (path.empty()) {
    return;
  }
  writing = (flags & modeWrite) != 0;
  if (!writing) {
    file = std::fopen(path.c_str(), "rb");
    isOpen = file != nullptr;
    return;
  }
  // Without modeCreate only an existing file may be written (it is still replaced whole).
  struct stat status;
  bool exists = stat(path.c_str(), &status) == 0;
  if ((flags & modeCreate) == 0 && !exists) {
    return;
  }
  int fd = CreateTempBeside(path, tempPath);
  if (fd < 0) {
    tempPath.clear();
    return;
  }
  // A replaced file keeps its permissions.
  if (exists && S_ISREG(status.st_mode)) {
    fchmod(fd, status.st_mode & 07777);
  }
  file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(tempPath.c_str());
    tempPath.clear();
    return;
  }
  isOpen = true;
}

CDataFile::~CDataFile() {
  Close();
}

bool CDataFile::ReadExact(void* buffer, size_t length) {
  if (!isOpen || writing) {
    return false;
  }
  size_t got = std::fread(buffer, 1, length, file);
  if (got == length) {
    return true;
  }
  if (std::ferror(file)) {
    failed = true;
    Close();
  }
  return false;
}

bool CDataFile::Write(const void* buffer, size_t length) {
  if (!isOpen || !writing) {
    return false;
  }
  if (std::fwrite(buffer, 1, length, file) != length) {
    failed = true;
    Close();
    return false;
  }
  return true;
}

bool CDataFile::Close() {
  if (!isOpen) {
    return false;
  }
  isOpen = false;
  std::FILE* f = file;
  file = nullptr;
  if (!writing) {
    bool closed = std::fclose(f) == 0;
    return closed && !failed;
  }
  // 1. Everything written reaches the disk before the name changes, 2. the temporary file
  // replaces the target in one step, 3. on any failure the target stays as it was.
  bool ok = !failed && std::fflush(f) == 0 && fsync(fileno(f)) == 0;
  ok = std::fclose(f) == 0 && ok;
  ok = ok && std::rename(tempPath.c_str(), path.c_str()) == 0;
  if (ok) {
    SyncDirectoryOf(path);
  } else {
    unlink(tempPath.c_str());
  }
  tempPath.clear();
  return ok;
}
