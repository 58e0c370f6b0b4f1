// SPDX-License-Identifier: MIT
// The program's dialog templates, with the numbers of the dialogs and of the controls that the
// dialog classes look up. Layouts are in dialog units (platform/dialogtemplate.h).
#pragma once

#include "platform/dialogtemplate.h"

// Dialog templates.
constexpr int IDD_ABOUTBOX = 100;
constexpr int IDD_MATCH_PLAY = 133;
constexpr int IDD_SCORE_CARD = 134;
constexpr int IDD_DISCONNECT = 137;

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

// About.
constexpr int IDC_ABOUT_VERSION = 1050;

extern const DlgTemplate kAboutTemplate;
extern const DlgTemplate kMatchPlayTemplate;
extern const DlgTemplate kScoreCardTemplate;
extern const DlgTemplate kDisconnectTemplate;
