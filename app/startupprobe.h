// SPDX-License-Identifier: MIT
// Hooks for the start-up benchmark, asked for through the environment and idle otherwise:
//   VANTOREL_QUIT_AFTER_PAINT  the program ends as soon as the first board is painted;
//   VANTOREL_QUIT_AFTER_INPUT  after the first painted board an input event is queued for the
//                              window, and the program ends when the window handles it.
// The moments are written to standard output as "painted T" and "input T", T in nanoseconds of
// the monotonic clock: the time to the first board without the end of the process, and how soon
// the window takes input once it shows.
#pragma once

class QWidget;

// Called once, by the view, right after it first painted the board.
void NoteFirstBoardPainted(QWidget* view);
