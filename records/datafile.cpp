// SPDX-License-Identifier: MIT
#include "records/datafile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <set>

namespace {

// The temporary files that this process is writing now.
std::mutex g_activeMutex;
std::set<std::string> g_active;

void SetActive(const std::string& temp, bool active) {
  std::lock_guard<std::mutex> lock(g_activeMutex);
  if (active) {
    g_active.insert(temp);
  } else {
    g_active.erase(temp);
  }
}

bool IsActive(const std::string& temp) {
  std::lock_guard<std::mutex> lock(g_activeMutex);
  return g_active.count(temp) != 0;
}

std::string DirectoryOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file that writing to `path` replaces: the path itself, or, while it is a symbolic link,
// the file the link names (which may not exist yet). False after too many links.
bool FollowLinks(const std::string& path, std::string& target) {
  target = path;
  for (int hop = 0; hop < 40; ++hop) {
    struct stat status;
    if (lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
      return true;
    }
    char buffer[PATH_MAX];
    const ssize_t length = readlink(target.c_str(), buffer, sizeof buffer - 1);
    if (length <= 0) {
      return true;  // the rename reports what is wrong with it
    }
    const std::string link(buffer, static_cast<size_t>(length));
    target = link[0] == '/' ? link : DirectoryOf(target) + "/" + link;
  }
  return false;
}

// Creates a new, empty file beside `target` for the replacement and returns its descriptor, or
// -1 with errno set. The name is unique in the process and among processes; O_EXCL never reuses
// a file that is already there. The mode 0666 goes through the umask, like any new file.
int CreateTempBeside(const std::string& target, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = target + ".tmp-" + std::to_string(getpid()) + "-" + std::to_string(counter++);
    const int fd = open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0 || errno != EEXIST) {
      return fd;
    }
  }
  errno = EEXIST;
  return -1;
}

// Makes a finished rename durable: syncs the directory that holds `target`. A failure here
// does not undo the rename, so it is not reported.
void SyncDirectoryOf(const std::string& target) {
  const int fd = open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    fsync(fd);
    close(fd);
  }
}

// A folder in a file's place is named as one; anything else that is not a plain file is
// refused as such.
CFileResult NotAPlainFile(const std::string& path, const struct stat& status) {
  return S_ISDIR(status.st_mode) ? CFileResult::SystemError(path, EISDIR)
                                 : CFileResult::Failure(path, EFileProblem::NOT_REGULAR);
}

// The writer's process id of a name "<name>.tmp-<pid>-<n>", or 0 when the name is not one.
pid_t WriterOf(const std::string& entry, const std::string& prefix) {
  if (entry.size() <= prefix.size() || entry.compare(0, prefix.size(), prefix) != 0) {
    return 0;
  }
  long long pid = 0;
  size_t i = prefix.size();
  size_t digits = 0;
  for (; i < entry.size() && entry[i] >= '0' && entry[i] <= '9'; ++i, ++digits) {
    if (digits >= 10) {
      return 0;
    }
    pid = pid * 10 + (entry[i] - '0');
  }
  if (digits == 0 || pid <= 0 || pid > INT_MAX || i >= entry.size() || entry[i] != '-') {
    return 0;
  }
  size_t counterDigits = 0;
  for (++i; i < entry.size(); ++i, ++counterDigits) {
    if (entry[i] < '0' || entry[i] > '9' || counterDigits >= 10) {
      return 0;
    }
  }
  return counterDigits == 0 ? 0 : static_cast<pid_t>(pid);
}

}  // namespace

void RemoveStaleTemporaries(const std::string& target) {
  const std::string folder = DirectoryOf(target);
  const std::string prefix = NameOf(target) + ".tmp-";
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) {
    return;
  }
  const pid_t self = getpid();
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    const pid_t writer = WriterOf(name, prefix);
    if (writer == 0) {
      continue;
    }
    const std::string temp = folder + "/" + name;
    if (writer == self) {
      if (IsActive(temp)) {
        continue;
      }
    } else if (kill(writer, 0) == 0 || errno == EPERM) {
      continue;  // its writer still runs
    }
    struct stat status;
    if (lstat(temp.c_str(), &status) == 0 && S_ISREG(status.st_mode)) {
      unlink(temp.c_str());
    }
  }
  closedir(dir);
}

CDataFile::CDataFile(const char* filePath, unsigned flags) : path(filePath ? filePath : "") {
  if (path.empty()) {
    status = CFileResult::SystemError(path, ENOENT);
    return;
  }
  writing = (flags & modeWrite) != 0;
  if (!writing) {
    // A pipe would block the open until a writer comes: it opens without waiting and is then
    // refused with anything else that is not a plain file.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
      status = CFileResult::SystemError(path, errno);
      return;
    }
    struct stat info;
    if (fstat(fd, &info) != 0) {
      status = CFileResult::SystemError(path, errno);
      close(fd);
      return;
    }
    if (!S_ISREG(info.st_mode)) {
      status = NotAPlainFile(path, info);
      close(fd);
      return;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    file = fdopen(fd, "rb");
    if (file == nullptr) {
      status = CFileResult::SystemError(path, errno);
      close(fd);
      return;
    }
    status = CFileResult::Success(path);
    isOpen = true;
    return;
  }
  if (!FollowLinks(path, target)) {
    status = CFileResult::SystemError(path, ELOOP);
    return;
  }
  // Without modeCreate only an existing file may be written (it is still replaced whole).
  struct stat info;
  const bool exists = stat(target.c_str(), &info) == 0;
  if (exists && !S_ISREG(info.st_mode)) {
    status = NotAPlainFile(path, info);
    return;
  }
  if ((flags & modeCreate) == 0 && !exists) {
    status = CFileResult::SystemError(path, ENOENT);
    return;
  }
  RemoveStaleTemporaries(target);
  const int fd = CreateTempBeside(target, tempPath);
  if (fd < 0) {
    status = CFileResult::SystemError(path, errno);
    tempPath.clear();
    return;
  }
  SetActive(tempPath, true);
  // A replaced file keeps its permissions.
  if (exists) {
    fchmod(fd, info.st_mode & 07777);
  }
  file = fdopen(fd, "wb");
  if (file == nullptr) {
    status = CFileResult::SystemError(path, errno);
    close(fd);
    unlink(tempPath.c_str());
    SetActive(tempPath, false);
    tempPath.clear();
    return;
  }
  status = CFileResult::Success(path);
  isOpen = true;
}

CDataFile::~CDataFile() {
  // A file its user did not close: nobody reads its status any more.
  static_cast<void>(Close());
}

void CDataFile::Fail(int error) {
  if (!failed) {
    failed = true;
    status = CFileResult::SystemError(path, error);
  }
}

size_t CDataFile::Read(void* buffer, size_t length) {
  if (!isOpen || writing) {
    return 0;
  }
  const size_t got = std::fread(buffer, 1, length, file);
  if (got < length && std::ferror(file)) {
    Fail(errno);
    static_cast<void>(Close());  // the read's failure is the one Status() keeps
  }
  return got;
}

bool CDataFile::ReadExact(void* buffer, size_t length) {
  return isOpen && !writing && Read(buffer, length) == length;
}

bool CDataFile::Write(const void* buffer, size_t length) {
  if (!isOpen || !writing) {
    return false;
  }
  errno = 0;
  if (std::fwrite(buffer, 1, length, file) != length) {
    Fail(errno);
    static_cast<void>(Close());  // the write's failure is the one Status() keeps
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
    if (std::fclose(f) != 0) {
      Fail(errno);
    }
    return !failed;
  }
  // 1. Everything written reaches the disk before the name changes, 2. the temporary file
  // replaces the target in one step, 3. on any failure the target stays as it was and the
  // temporary file goes.
  errno = 0;
  if (std::fflush(f) != 0 || fsync(fileno(f)) != 0) {
    Fail(errno);
  }
  errno = 0;
  if (std::fclose(f) != 0) {
    Fail(errno);
  }
  if (!failed && std::rename(tempPath.c_str(), target.c_str()) != 0) {
    Fail(errno);
  }
  if (!failed) {
    SyncDirectoryOf(target);
  } else {
    unlink(tempPath.c_str());
  }
  SetActive(tempPath, false);
  tempPath.clear();
  return !failed;
}
