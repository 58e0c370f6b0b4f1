// SPDX-License-Identifier: MIT
#include "session/fileopen.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QMessageBox>
#include <QString>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace {

// Sorts paths by their ending, checks that a file can be read, and words failures for the user.
// The check returns only a reason fragment; OpenFailureLine puts it in a sentence with the path,
// and ShowOpenFailures joins such sentences in one modal box.
bool EndsWith(const std::string& text, const char* tail) {
  const size_t n = std::strlen(tail);
  // Without this test the unsigned subtraction below would wrap round.
  if (text.size() < n) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) {
    // Only the path's character is lowered, so `tail` must be lower case. For "Game.MAT" and
    // ".mat" the comparison starts at index 4.
    if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != tail[i]) {
      return false;
    }
  }
  return true;
}

// The system's words for an error, starting in lower case to follow a colon.
std::string ErrorWords(int error) {
  std::string words = std::strerror(error);
  if (!words.empty()) {
    words[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(words[0])));
  }
  return words;
}

}  // namespace

CFileKind FileKindOf(const std::string& path) {
  if (EndsWith(path, ".mat")) {
    return CFileKind::Match;
  }
  if (EndsWith(path, ".brd")) {
    return CFileKind::BoardDesign;
  }
  return CFileKind::Unknown;
}

COpenResult CheckReadableFile(const std::string& path, long long size, const char* what) {
  struct stat status {};
  // stat follows symbolic links, so a link is judged by its target.
  if (::stat(path.c_str(), &status) != 0) {
    return COpenResult::Failed(ErrorWords(errno));
  }
  if (S_ISDIR(status.st_mode)) {
    return COpenResult::Failed("it is a folder");
  }
  if (!S_ISREG(status.st_mode)) {
    return COpenResult::Failed("it is not a regular file");
  }
  // Opening tests the permission; O_NONBLOCK avoids waiting if the path has become a pipe since
  // stat.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    return COpenResult::Failed(ErrorWords(errno));
  }
  ::close(fd);
  // A file of exactly `size` bytes passes.
  if (status.st_size < size) {
    return COpenResult::Failed(std::string("it is too short for a ") + what);
  }
  return COpenResult{};
}

std::string OpenFailureLine(const std::string& path, const std::string& reason) {
  return "\"" + path + "\" could not be opened: " + reason + ".";
}

void ShowOpenFailures(QWidget* owner, const std::vector<std::string>& lines) {
  QString text;
  for (const std::string& line : lines) {
    text += (text.isEmpty() ? "" : "\n") + QString::fromStdString(line);
  }
  // The box starts without text so that the plain format is set before any file name goes in.
  QMessageBox box(QMessageBox::Warning, kOpenFailureTitle, QString(), QMessageBox::Ok, owner);
  box.setTextFormat(Qt::PlainText);  // a file name is never taken for markup
  box.setText(text);
  box.exec();
}
