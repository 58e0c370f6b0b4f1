// SPDX-License-Identifier: MIT
// The title picture, the tool bar strip and the icons.
#pragma once

#include <string>

#include "image.h"

namespace img {

// The 410 x 150 title picture, in full colour.
constexpr int kSplashWidth = 410;
constexpr int kSplashHeight = 150;
Canvas MakeSplash();

// The tool bar strip: twelve 16 x 15 buttons side by side, in tool bar order:
//   0 Start New Game     1 Match Play        2 Open A Match       3 Save A Match
//   4 Toggle Score Card  5 Backward A Move   6 Forward A Move     7 Board Designer
//   8 Toggle Chat Window 9 Toggle Sound     10 Toggle Music      11 Help Contents
// Pixels outside the pictograms are transparent (alpha 0) in the RGBA form and hold the key
// colour kToolbarKey in the BMP form, where the window layer makes them transparent.
constexpr int kButtonWidth = 16;
constexpr int kButtonHeight = 15;
constexpr int kButtonCount = 12;
constexpr Colour8 kToolbarKey = {255, 0, 255};
Rgba8 MakeToolbar();
// The strip for screens of twice the pixel density: the bar shows a button at twice its size,
// so here each button is 64 x 60, the art enlarged by two passes of the Scale2x rule (diagonals
// step at the finer pixels; flat areas and straight edges are as doubled).
Rgba8 MakeToolbar2x();
// The strip with every transparent pixel replaced by the key colour.
Rgba8 KeyedToolbar(const Rgba8& strip);

// Icons, square, with transparent surroundings.
enum class EIcon {
  APPLICATION,  // resource 128: a 3 x 3 board with blue discs, red squares and green squares
  OPPONENT,     // resource 139: a 3 x 3 grid with red squares
  PLAYER,       // resource 140: a 3 x 3 grid with blue discs
};
Rgba8 MakeIcon(EIcon icon, int size);

}  // namespace img
