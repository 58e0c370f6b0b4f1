// SPDX-License-Identifier: MIT
// Dialog units: from a font's metrics to pixels, rounded as the native layout rounds them.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontMetrics>

#include "platform/windows/dialogtemplate.h"

namespace {

TEST(DialogUnits, MapToPixelsWithRoundingLikeTheNativeLayout) {
  // The base units of an 8-point sans serif at 96 dots per inch: 6 by 13 pixels.
  const CDialogUnits units{6, 13};
  EXPECT_EQ(units.X(4), 6);
  EXPECT_EQ(units.Y(8), 13);
  EXPECT_EQ(units.X(1), 2);      // 1.5 rounds up
  EXPECT_EQ(units.X(391), 587);  // 586.5
  EXPECT_EQ(units.Y(165), 268);  // 268.125
  EXPECT_EQ(units.Y(3), 5);      // 4.875
  EXPECT_EQ(units.Map(50, 26, 100, 15), QRect(75, 42, 150, 24));
}

TEST(DialogUnits, FollowTheFont) {
  QFont small = QApplication::font();
  small.setPixelSize(10);
  QFont large = small;
  large.setPixelSize(20);
  const CDialogUnits a = CDialogUnits::OfFont(small);
  const CDialogUnits b = CDialogUnits::OfFont(large);
  EXPECT_GT(a.baseX, 0);
  EXPECT_EQ(a.baseY, QFontMetrics(small).height());
  EXPECT_GE(b.baseX, 2 * a.baseX - 1);
  EXPECT_GE(b.baseY, 2 * a.baseY - 1);
}

}  // namespace
