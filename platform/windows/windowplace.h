// SPDX-License-Identifier: MIT
// A top-level window's place and size, kept in a small file between runs as the record Qt's
// own QWidget::saveGeometry makes, which keeps the frame's corner and the inner area apart so
// that a window manager's frame never moves the window at the next start. The file is written
// whole or not at all; what is read back is checked by QWidget::restoreGeometry, which also
// brings the window back onto a screen that has changed.
#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Whether the bytes are a whole record of Qt's (of a version this program knows), each of its
// rectangles within +-100000 pixels and 1 to 100000 pixels a side; otherwise `why` says not.
bool IsWindowPlace(const QByteArray& place, QString& why);
// The record kept in the file. Nothing, with `why` empty, when there is no file yet; nothing,
// with the reason, when it cannot be read or is not a whole record.
std::optional<QByteArray> ReadWindowPlace(const QString& path, QString& why);
// Writes the record atomically (a temporary file, then a rename); false with the reason.
[[nodiscard]] bool WriteWindowPlace(const QString& path, const QByteArray& place, QString& why);
