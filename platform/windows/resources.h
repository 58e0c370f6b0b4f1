// SPDX-License-Identifier: MIT
// The program's pictures by their resource numbers, compiled into the program: bitmaps 128
// (tool bar strip), 131 (palette), 132 (texture atlas), 147 (title picture) and icons 128
// (the program), 139 (the opponent), 140 (the player).
#pragma once

#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <optional>

#include "platform/windows/drawcontext.h"

// A null image when the resource is missing.
QImage LoadBitmapResource(int id);
// The bitmap where the program holds it, unconverted and not copied, when it is an
// uncompressed 8-bit picture; nothing otherwise (LoadBitmapResource decodes every kind).
std::optional<CIndexedPicture> IndexedBitmapResource(int id);
// The form of a bitmap made for screens of twice the pixel density, where the program carries
// one (the tool bar strip); a null image otherwise.
QImage LoadBitmapResource2x(int id);
// The icon with every size the program carries; a null icon when missing. A size's picture is
// decoded when it is first asked for.
QIcon LoadIconResource(int id);
// The icon's picture at about this size, with the pixels of the screen's device pixel ratio.
QPixmap LoadIconPixmap(int id, int size = 32);
