// SPDX-License-Identifier: MIT
#include "platform/windowplace.h"

#include <QFile>
#include <QList>
#include <QRect>
#include <QSaveFile>
#include <QScreen>

namespace {

// ParseWindowPlace accepts both ends of this limit, so a corner plus a size stays within 200000,
// far from overflowing an int.
constexpr int kLimit = 100000;
// The longest line ParseWindowPlace accepts from WindowPlaceText, "-100000 -100000 100000 100000"
// with its line end, takes 30 bytes.
constexpr qint64 kLongestFile = 100;  // four numbers and a line end, with room to spare

}  // namespace

QByteArray WindowPlaceText(const CWindowPlace& place) {
  return QByteArray::number(place.at.x()) + ' ' + QByteArray::number(place.at.y()) + ' ' +
         QByteArray::number(place.size.width()) + ' ' + QByteArray::number(place.size.height()) +
         '\n';
}

std::optional<CWindowPlace> ParseWindowPlace(const QByteArray& text, QString& why) {
  QByteArray line = text;
  // Only one line end is dropped: "1 2 3 4" followed by two of them keeps one and is refused
  // below.
  if (line.endsWith('\n')) {
    line.chop(1);
  }
  // Empty fields are kept by split, so a doubled space yields five fields and is refused.
  const QList<QByteArray> fields = line.split(' ');
  if (fields.size() != 4 || line.contains('\n')) {
    why = "not one line of four numbers";
    return std::nullopt;
  }
  int values[4] = {};
  for (int k = 0; k < 4; ++k) {
    bool ok = false;
    // A number too large for an int also clears ok, so it is refused here and not by the range
    // checks.
    values[k] = fields[k].toInt(&ok);
    if (!ok || fields[k].isEmpty()) {
      why = QString("\"%1\" is not a whole number").arg(QString::fromLatin1(fields[k]));
      return std::nullopt;
    }
  }
  if (values[0] < -kLimit || values[0] > kLimit || values[1] < -kLimit || values[1] > kLimit) {
    why = QString("the place %1, %2 is out of range").arg(values[0]).arg(values[1]);
    return std::nullopt;
  }
  if (values[2] < 1 || values[2] > kLimit || values[3] < 1 || values[3] > kLimit) {
    why = QString("the size %1 x %2 is out of range").arg(values[2]).arg(values[3]);
    return std::nullopt;
  }
  return CWindowPlace{QPoint(values[0], values[1]), QSize(values[2], values[3])};
}

bool SuitsScreens(const CWindowPlace& place, const QList<QScreen*>& screens, QString& why) {
  // The first screen holding the corner decides alone. The corner is tested against the full
  // geometry, the size against the area left free by panels: with 1920 x 1040 available, a height
  // of 1060 is refused. Position and size are not added up, so a window may reach past the edge.
  for (const QScreen* screen : screens) {
    if (!screen->geometry().contains(place.at)) {
      continue;
    }
    const QSize room = screen->availableGeometry().size();
    if (place.size.width() > room.width() || place.size.height() > room.height()) {
      why = QString("the size %1 x %2 is larger than the screen's %3 x %4")
                .arg(place.size.width())
                .arg(place.size.height())
                .arg(room.width())
                .arg(room.height());
      return false;
    }
    return true;
  }
  why = QString("the place %1, %2 is on no screen").arg(place.at.x()).arg(place.at.y());
  return false;
}

std::optional<CWindowPlace> ReadWindowPlace(const QString& path, QString& why) {
  // Clears a reason left by an earlier call, which would make a missing file look like a failure.
  why.clear();
  QFile file(path);
  if (!file.exists()) {
    return std::nullopt;  // the first run
  }
  if (!file.open(QIODevice::ReadOnly)) {
    why = file.errorString();
    return std::nullopt;
  }
  // The one extra byte reveals an overlong file without loading it whole; exactly 100 bytes still
  // go to the parser.
  const QByteArray text = file.read(kLongestFile + 1);
  if (text.size() > kLongestFile) {
    why = "the file is too long";
    return std::nullopt;
  }
  return ParseWindowPlace(text, why);
}

bool WriteWindowPlace(const QString& path, const CWindowPlace& place, QString& why) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    why = file.errorString();
    return false;
  }
  const QByteArray text = WindowPlaceText(place);
  // A short write skips commit, and the file at path then keeps its old content.
  if (file.write(text) != text.size() || !file.commit()) {
    why = file.errorString();
    return false;
  }
  return true;
}
