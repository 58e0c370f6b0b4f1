// SPDX-License-Identifier: MIT
// The numbers of the program's pictures, as platform/windows/resources.h loads them and res/
// compiles them in (:/res/bitmapN, :/res/iconN-SIZE).
#pragma once

// Bitmaps.
constexpr int IDB_TOOLBAR = 128;   // the tool bar strip, with a form at twice the density
constexpr int IDB_PALETTE = 131;   // the palette picture with the atlas's colour table
constexpr int IDB_TEXTURES = 132;  // the texture atlas
constexpr int IDB_SPLASH = 147;    // the title picture

// Icons.
constexpr int IDI_PROGRAM = 128;
constexpr int IDI_OPPONENT = 139;
constexpr int IDI_PLAYER = 140;
