// SPDX-License-Identifier: MIT
#include "platform/windows/windowplace.h"

#include <QDataStream>
#include <QFile>
#include <QRect>
#include <QSaveFile>

namespace {

// Qt's record is 66 bytes today; a file far longer than any version of it is not one.
constexpr qint64 kLongestFile = 1024;
constexpr int kLimit = 100000;  // pixels, for a corner either way and for a side

bool Sound(const QRect& r) {
  return r.width() >= 1 && r.height() >= 1 && r.width() <= kLimit && r.height() <= kLimit &&
         r.left() >= -kLimit && r.left() <= kLimit && r.top() >= -kLimit && r.top() <= kLimit;
}

}  // namespace

bool IsWindowPlace(const QByteArray& place, QString& why) {
  // Qt's layout (version 3.0): magic number, major and minor version, the frame's and the
  // normal geometry, the screen's number, maximized and full-screen flags, the screen's width
  // and the inner geometry. A later minor version may add fields after these.
  QDataStream stream(place);
  stream.setVersion(QDataStream::Qt_4_0);
  quint32 magic = 0;
  quint16 major = 0;
  quint16 minor = 0;
  stream >> magic >> major >> minor;
  if (stream.status() != QDataStream::Ok || magic != 0x1D9D0CB || major != 3) {
    why = "not a window place this program keeps";
    return false;
  }
  QRect frame;
  QRect normal;
  QRect inner;
  qint32 screen = 0;
  qint32 screenWidth = 0;
  quint8 maximized = 0;
  quint8 fullScreen = 0;
  stream >> frame >> normal >> screen >> maximized >> fullScreen >> screenWidth >> inner;
  if (stream.status() != QDataStream::Ok || (minor == 0 && !stream.atEnd())) {
    why = "the window place is cut short or has bytes after it";
    return false;
  }
  if (!Sound(frame) || !Sound(normal) || !Sound(inner) || screen < 0 || screen > 64 ||
      screenWidth < 0 || screenWidth > kLimit || maximized > 1 || fullScreen > 1) {
    why = "the window place is out of range";
    return false;
  }
  return true;
}

std::optional<QByteArray> ReadWindowPlace(const QString& path, QString& why) {
  why.clear();
  QFile file(path);
  if (!file.exists()) {
    return std::nullopt;  // the first run
  }
  if (!file.open(QIODevice::ReadOnly)) {
    why = file.errorString();
    return std::nullopt;
  }
  const QByteArray place = file.read(kLongestFile + 1);
  if (place.size() > kLongestFile) {
    why = "the file is too long";
    return std::nullopt;
  }
  if (!IsWindowPlace(place, why)) {
    return std::nullopt;
  }
  return place;
}

bool WriteWindowPlace(const QString& path, const QByteArray& place, QString& why) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    why = file.errorString();
    return false;
  }
  if (file.write(place) != place.size() || !file.commit()) {
    why = file.errorString();
    return false;
  }
  return true;
}
