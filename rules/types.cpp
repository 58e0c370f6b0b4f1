// SPDX-License-Identifier: MIT
#include "rules/types.h"

// Returns the bounding box of both; two empty inputs give the all-zero rectangle, whatever their
// coordinates.
RECT UnionRect(const RECT& a, const RECT& b) {
  if (a.IsEmpty()) {
    return b.IsEmpty() ? RECT{} : b;
  }
  if (b.IsEmpty()) {
    return a;
  }
  return RECT{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
              a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}
