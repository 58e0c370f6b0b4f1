// SPDX-License-Identifier: MIT
#include "platform/colorchooser.h"

#include <QColor>
#include <QColorDialog>

#include <algorithm>

#include "platform/configfolder.h"

namespace {

QColor FromReference(uint32_t c) {
  return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
}

uint32_t ToReference(const QColor& colour) {
  return static_cast<uint32_t>(colour.red()) | (static_cast<uint32_t>(colour.green()) << 8) |
         (static_cast<uint32_t>(colour.blue()) << 16);
}

}  // namespace

std::optional<uint32_t> AskColor(QWidget* owner, uint32_t initial,
                                 uint32_t (&customColors)[CUSTOM_COLOR_COUNT]) {
  KeepQtUserSettingsAway();
  // Qt keeps one set of custom colours for the whole program; each call loads the caller's set
  // and reads it back, so every caller sees only its own.
  const int count = std::min(QColorDialog::customCount(), CUSTOM_COLOR_COUNT);
  for (int i = 0; i < count; ++i) {
    QColorDialog::setCustomColor(i, FromReference(customColors[i]));
  }

  QColorDialog dialog(FromReference(initial), owner);
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  const bool chosen = dialog.exec() == QDialog::Accepted;

  for (int i = 0; i < count; ++i) {
    customColors[i] = ToReference(QColorDialog::customColor(i));
  }
  if (!chosen) {
    return std::nullopt;
  }
  return ToReference(dialog.selectedColor());
}
