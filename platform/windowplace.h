// SPDX-License-Identifier: MIT
// A top-level window's place (its frame's top-left corner) and size, kept in a small text file
// between runs: one line "x y width height". The file is written whole or not at all, and a
// place read back is used only when it still suits the screens.
#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <optional>

class QScreen;

struct CWindowPlace {
  QPoint at;
  QSize size;
  bool operator==(const CWindowPlace&) const = default;
};

QByteArray WindowPlaceText(const CWindowPlace& place);
// The place a text holds, or nothing with the reason in `why`: exactly four integers on one
// line, the corner within +-100000 pixels, the size 1 to 100000 pixels each way.
std::optional<CWindowPlace> ParseWindowPlace(const QByteArray& text, QString& why);
// Whether the place suits the screens: its corner lies on one of them and its size fits that
// screen's available area. Otherwise `why` tells what does not.
bool SuitsScreens(const CWindowPlace& place, const QList<QScreen*>& screens, QString& why);

// The place kept in the file. Nothing, with `why` empty, when there is no file yet; nothing,
// with the reason, when it cannot be read or is refused.
std::optional<CWindowPlace> ReadWindowPlace(const QString& path, QString& why);
// Writes the place atomically (a temporary file, then a rename); false with the reason.
bool WriteWindowPlace(const QString& path, const CWindowPlace& place, QString& why);
