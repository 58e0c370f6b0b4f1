// SPDX-License-Identifier: MIT
// A small stroke font of our own: each glyph is a few lines and circular arcs drawn with a
// round pen, a geometric sans-serif. Text becomes a distance field, so it can be filled,
// outlined, bevelled and shadowed at any size.
#pragma once

#include <string>

#include "draw.h"

namespace img {

// Width of the text in em units (tracking added between glyphs, in em).
float TextWidth(const std::string& text, float tracking);
// The text's distance field in pixels: the baseline's left end at (x, baseline), em size in
// pixels, pen half-width in em. Characters without a glyph are skipped.
Sdf TextShape(const std::string& text, float x, float baseline, float em, float halfWidth,
              float tracking);

}  // namespace img
