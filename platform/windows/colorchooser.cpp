// SPDX-License-Identifier: MIT
#include "platform/windows/colorchooser.h"

#include <QColor>
#include <QColorDialog>

#include <algorithm>

#include "platform/process/configfolder.h"
#include "platform/windows/drawcontext.h"
#include "platform/windows/screenroom.h"

std::optional<uint32_t> AskColor(QWidget* owner, uint32_t initial,
                                 uint32_t (&customColors)[CUSTOM_COLOR_COUNT]) {
  KeepQtUserSettingsAway();
  // Qt keeps one set of custom colours for the whole program; each call loads the caller's set
  // and reads it back, so every caller sees only its own.
  const int count = std::min(QColorDialog::customCount(), CUSTOM_COLOR_COUNT);
  for (int i = 0; i < count; ++i) {
    QColorDialog::setCustomColor(i, QColorOf(customColors[i]));
  }

  QColorDialog dialog(QColorOf(initial), owner);
  dialog.setOption(QColorDialog::DontUseNativeDialog, true);
  KeepWindowOnScreen(&dialog);
  const bool chosen = dialog.exec() == QDialog::Accepted;

  for (int i = 0; i < count; ++i) {
    customColors[i] = ColorRefOf(QColorDialog::customColor(i));
  }
  if (!chosen) {
    return std::nullopt;
  }
  return ColorRefOf(dialog.selectedColor());
}
