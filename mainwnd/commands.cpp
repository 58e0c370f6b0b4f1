// SPDX-License-Identifier: MIT
#include "mainwnd/commands.h"

// The texts are string literals, so the caller frees nothing and may keep the pointer.
const char* CommandToolTip(int id) {
  switch (id) {
    case ID_GAME_NEW:
      return "Start New Game";
    case ID_GAME_AGAIN:
      return "Play Same Game Again";
    case ID_GAME_HINT:
      return "Show The Expert's Move";
    case ID_GAME_OPEN:
      return "Open A Match";
    case ID_GAME_SAVE:
      return "Save A Match";
    case ID_OPTIONS_DESIGNER:
      return "Board Designer";
    case ID_GAME_MATCH:
      return "Match Play";
    case ID_MOVE_FORWARD:
      return "Forward A Move";
    case ID_MOVE_BACKWARD:
      return "Backward A Move";
    case ID_OPTIONS_SOUND:
      return "Toggle Sound";
    case ID_OPTIONS_MUSIC:
      return "Toggle Music";
    case ID_VIEW_SCORECARD:
      return "Toggle Score Card";
    case ID_VIEW_CHAT:
      return "Toggle Chat Window";
    case ID_HELP:
      return "Help Contents";
    case ID_GAME_UNDO:
      return "Undo Move";
    case ID_GAME_REDO:
      return "Redo Move";
    // Commands such as ID_APP_EXIT, ID_APP_ABOUT and ID_VIEW_TOOLBAR end here. AddCommand tests
    // for null and then sets no tool tip, which leaves Qt to derive one from the action's text.
    default:
      return nullptr;
  }
}
