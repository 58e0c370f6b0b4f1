// SPDX-License-Identifier: MIT
// The colour chooser: Qt's own colour dialog, opened with a starting colour and a set of 16
// custom colours that belong to the caller. Colours are 0x00BBGGRR references.
#pragma once

#include <cstdint>
#include <optional>

class QWidget;

constexpr int CUSTOM_COLOR_COUNT = 16;

// Shows the chooser over `owner`, its custom colour slots loaded from `customColors`. Whatever
// the user leaves in those slots is written back, also on Cancel, as a chooser that keeps its
// custom colours in place does. Returns the chosen colour, or nothing when the user cancels.
std::optional<uint32_t> AskColor(QWidget* owner, uint32_t initial,
                                 uint32_t (&customColors)[CUSTOM_COLOR_COUNT]);
