// SPDX-License-Identifier: MIT
// The program's pictures by their resource numbers, compiled into the program: bitmaps 128
// (tool bar strip), 131 (palette), 132 (texture atlas), 147 (title picture) and icons 128
// (the program), 139 (the opponent), 140 (the player).
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>

// A null image when the resource is missing.
QImage LoadBitmapResource(int id);
// The icon with every size the program carries; a null icon when missing.
QIcon LoadIconResource(int id);
// The icon's picture at about this size.
QPixmap LoadIconPixmap(int id, int size = 32);
