// SPDX-License-Identifier: MIT
// Command ids of the menu and the tool bar, with their tool tips; mainframe.cpp holds the menu
// texts.
#pragma once

enum : int {
  ID_GAME_NEW = 32771,
  ID_GAME_AGAIN = 32772,
  ID_GAME_OPEN = 32773,
  ID_GAME_SAVE = 32774,
  ID_OPTIONS_DESIGNER = 32775,
  ID_GAME_MATCH = 32777,
  ID_MOVE_FORWARD = 32778,
  ID_MOVE_BACKWARD = 32779,
  ID_OPTIONS_SOUND = 32780,
  ID_OPTIONS_MUSIC = 32781,
  ID_VIEW_SCORECARD = 32786,
  ID_VIEW_CHAT = 32787,
  ID_INDICATOR_SPACER = 32788,
  ID_INDICATOR_PLAYER_NAME = 32789,
  ID_INDICATOR_OPPONENT_NAME = 32790,
  ID_INDICATOR_PLAYER_TURN = 32791,
  ID_INDICATOR_OPPONENT_TURN = 32792,
  ID_GAME_UNDO = 32800,
  ID_GAME_REDO = 32801,
  ID_GAME_HINT = 32793,
  ID_VIEW_TOOLBAR = 59392,
  ID_VIEW_STATUS_BAR = 59393,
  ID_APP_ABOUT = 57664,
  ID_APP_EXIT = 57665,
  ID_HELP = 57670,
};

// The tool tip of a command (the second line of its command string), or null.
const char* CommandToolTip(int id);
