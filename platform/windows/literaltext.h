// SPDX-License-Identifier: MIT
// Text from outside (a player's name, a file name) shown exactly as it is typed, in the places
// where Qt reads marks in a text: '&' marks a shortcut key in a group box's or a button's
// title, and "[*]" the place of a window title's modified mark.
#pragma once

#include <QString>

// For a title with shortcut keys: each '&' is doubled, which shows one.
inline QString LiteralMnemonicText(QString text) {
  return text.replace('&', QStringLiteral("&&"));
}

// For a window title: each "[*]" is doubled, which shows one.
inline QString LiteralWindowTitle(QString text) {
  return text.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]"));
}
