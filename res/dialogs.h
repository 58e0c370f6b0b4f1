// SPDX-License-Identifier: MIT
// The program's dialog templates, with the numbers of the dialogs and of the controls that the
// dialog classes look up. Layouts are in dialog units (platform/windows/dialogtemplate.h).
#pragma once

#include "platform/windows/dialogtemplate.h"

// Dialog templates.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_BOARD_DESIGNER = 130;
constexpr int IDD_MATCH_PLAY = 133;
constexpr int IDD_SCORE_CARD = 134;
constexpr int IDD_REMOTE_PLAY = 135;
constexpr int IDD_CHOOSE_SESSION = 136;
constexpr int IDD_DISCONNECT = 137;
constexpr int IDD_CHAT_BAR = 138;

// Match Play.
constexpr int IDC_BEST_OF = 1019;  // first radio of the match type group
constexpr int IDC_UP_TO = 1020;
constexpr int IDC_REMOTE = 1021;  // first radio of the opponent group
constexpr int IDC_BEGINNER = 1022;
constexpr int IDC_INTERMEDIATE = 1023;
constexpr int IDC_ADVANCED = 1024;
constexpr int IDC_LOCAL = 1025;
constexpr int IDC_PLAYER_NAME = 1026;
constexpr int IDC_BEST_OF_GAMES = 1029;
constexpr int IDC_UP_TO_POINTS = 1031;
constexpr int IDC_OPPONENT_NAME = 1035;
constexpr int IDC_EXPERT = 1051;  // last radio of the opponent group

// Score card and Disconnect Remote Play. The result line and the question share their id.
constexpr int IDC_TEXT = 1014;
constexpr int IDC_PLAYER_MATCHES = 1037;
constexpr int IDC_PLAYER_GAMES = 1038;
constexpr int IDC_PLAYER_POINTS = 1039;
constexpr int IDC_OPPONENT_MATCHES = 1040;
constexpr int IDC_OPPONENT_GAMES = 1041;
constexpr int IDC_OPPONENT_POINTS = 1042;
constexpr int IDC_PLAYER_BOX = 1044;
constexpr int IDC_OPPONENT_BOX = 1046;

// Remote Play and Choose A Session. Both lists (service providers, sessions) share their id.
constexpr int IDC_SESSION_PLAYER_NAME = 1011;
constexpr int IDC_RESCAN = 1012;
constexpr int IDC_CREATE_SESSION = 1019;  // first radio of the session type group
constexpr int IDC_JOIN_SESSION = 1020;
constexpr int IDC_SESSION_LIST = 1027;
constexpr int IDC_HELP_BUTTON = 57670;

// The chat window: the transcript and the input.
constexpr int IDC_CHAT_TRANSCRIPT = 1000;
constexpr int IDC_CHAT_INPUT = 1002;

// About.
constexpr int IDC_ABOUT_VERSION = 1050;

// Board Designer: colour buttons, material lists, shape groups, size slider, Open and Save.
constexpr int IDC_PLAYER_SQUARE_LIST = 1001;
constexpr int IDC_PLAYER_SQUARE_COLOR = 1003;
constexpr int IDC_OPPONENT_SQUARE_COLOR = 1004;
constexpr int IDC_OPPONENT_SQUARE_LIST = 1005;
constexpr int IDC_DESIGN_OPEN = 1006;
constexpr int IDC_DESIGN_SAVE = 1007;
constexpr int IDC_EMPTY_SQUARE_COLOR = 1008;
constexpr int IDC_EMPTY_SQUARE_LIST = 1009;
constexpr int IDC_BOARD_SIZE = 1010;
constexpr int IDC_POST_SQUARE_COLOR = 1013;
constexpr int IDC_POST_SQUARE_LIST = 1016;
constexpr int IDC_PLAYER_ROUND = 1019;  // first radio of the player's shape group
constexpr int IDC_PLAYER_CUBE = 1020;
constexpr int IDC_PLAYER_HIDE = 1021;
constexpr int IDC_OPPONENT_ROUND = 1022;  // first radio of the opponent's shape group
constexpr int IDC_OPPONENT_CUBE = 1023;
constexpr int IDC_OPPONENT_HIDE = 1024;
constexpr int IDC_AVAILABLE_MOVE_COLOR = 1028;
constexpr int IDC_AVAILABLE_MOVE_LIST = 1030;
constexpr int IDC_EVENTUAL_MOVE_COLOR = 1032;
constexpr int IDC_EVENTUAL_MOVE_LIST = 1033;
constexpr int IDC_PLAYER_PIECE_COLOR = 1047;
constexpr int IDC_OPPONENT_PIECE_COLOR = 1048;

// Controls a template table has no kind for (the board designer's drop-down lists and its
// slider), placed in dialog units by the dialog class itself. Each comes right after the
// control `after` in tab order.
struct DlgExtraItem {
  int id;
  int after;
  int x, y, w, h;
};

extern const DlgTemplate kAboutTemplate;
extern const DlgTemplate kBoardDesignerTemplate;
extern const std::span<const DlgExtraItem> kBoardDesignerLists;  // the six material lists
extern const DlgExtraItem kBoardDesignerSlider;
extern const DlgTemplate kMatchPlayTemplate;
extern const DlgTemplate kScoreCardTemplate;
extern const DlgTemplate kDisconnectTemplate;
extern const DlgTemplate kRemotePlayTemplate;
extern const DlgTemplate kChooseSessionTemplate;
