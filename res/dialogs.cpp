// SPDX-License-Identifier: MIT
// Dialog templates. Each control: {id, kind, text, x, y, width, height, flags} in dialog units,
// listed in tab order; a group mark starts a new group, which is what separates radio groups.
// Icons name their resource number as text and take their own size.
#include "res/dialogs.h"

namespace {

using K = DlgKind;

constexpr DlgItem kAboutItems[] = {
    {IDC_STATIC, K::Icon, "128", 9, 7, 0, 0, 0},
    {IDC_STATIC, K::Static, "Vantorel", 49, 7, 70, 15, DLG_CENTER},
    {IDC_ABOUT_VERSION, K::Static, "", 49, 22, 70, 10, DLG_CENTER},
    {IDC_STATIC, K::Static, "Free software under the MIT License.", 9, 52, 151, 20, DLG_CENTER},
    {IDOK, K::PushButton, "OK", 135, 5, 30, 29, DLG_GROUP | DLG_DEFAULT},
};

constexpr DlgItem kMatchPlayItems[] = {
    {IDC_STATIC, K::GroupBox, " Name To Use ", 5, 5, 155, 50, 0},
    {IDC_STATIC, K::Icon, "140", 15, 20, 0, 0, 0},
    {IDC_PLAYER_NAME, K::Edit, "", 50, 26, 100, 15, DLG_GROUP},
    {IDC_STATIC, K::GroupBox, " Select Type Of Match To Play ", 5, 60, 155, 75, 0},
    {IDC_STATIC, K::Icon, "128", 15, 75, 0, 0, 0},
    {IDC_BEST_OF, K::Radio, "\"Best Of\"", 50, 83, 50, 15, DLG_GROUP},
    {IDC_UP_TO, K::Radio, "\"Up To\" ", 50, 105, 50, 15, 0},
    {IDC_BEST_OF_GAMES, K::Edit, "", 105, 83, 40, 15, DLG_GROUP | DLG_NUMBER},
    {IDC_UP_TO_POINTS, K::Edit, "", 105, 105, 40, 15, DLG_NUMBER},
    {IDC_STATIC, K::GroupBox, " Select Your Opponent ", 165, 5, 271, 155, 0},
    {IDC_STATIC, K::Icon, "139", 175, 20, 0, 0, 0},
    {IDC_STATIC, K::GroupBox, " Remote Play ", 210, 20, 215, 40, 0},
    {IDC_REMOTE, K::Radio, "Internet, LAN, Modem, Serial, Other...", 220, 35, 145, 15, DLG_GROUP},
    {IDC_STATIC, K::GroupBox, " Play Against The Computer ", 175, 65, 250, 40, 0},
    {IDC_BEGINNER, K::Radio, "Beginner", 185, 80, 55, 15, 0},
    {IDC_INTERMEDIATE, K::Radio, "Intermediate", 245, 80, 60, 15, 0},
    {IDC_ADVANCED, K::Radio, "Advanced", 310, 80, 55, 15, 0},
    {IDC_STATIC, K::GroupBox, " Two Players On This Machine ", 175, 110, 250, 40, 0},
    {IDC_LOCAL, K::Radio, "Name Of Opponent", 190, 125, 80, 15, 0},
    // Beside "Advanced", but last of the group: a radio's place in its group is its mode.
    {IDC_EXPERT, K::Radio, "Expert", 370, 80, 45, 15, 0},
    {IDC_OPPONENT_NAME, K::Edit, "", 275, 125, 90, 15, DLG_GROUP},
    {IDOK, K::PushButton, "Start New Match", 15, 140, 75, 20, DLG_DEFAULT},
    {IDCANCEL, K::PushButton, "Cancel", 100, 140, 50, 20, 0},
};

constexpr DlgItem kScoreCardItems[] = {
    {IDC_PLAYER_BOX, K::GroupBox, " Player ", 5, 5, 140, 80, DLG_CENTER},
    {IDC_STATIC, K::Icon, "140", 15, 20, 0, 0, 0},
    {IDC_STATIC, K::Static, "Matches :", 50, 20, 40, 15, DLG_CENTER},
    {IDC_STATIC, K::Static, "Games :", 50, 40, 40, 15, DLG_CENTER},
    {IDC_STATIC, K::Static, "Points :", 50, 60, 40, 15, DLG_CENTER},
    {IDC_PLAYER_MATCHES, K::Static, "0", 95, 20, 40, 15, DLG_CENTER},
    {IDC_PLAYER_GAMES, K::Static, "0", 95, 40, 40, 15, DLG_CENTER},
    {IDC_PLAYER_POINTS, K::Static, "0", 95, 60, 40, 15, DLG_CENTER},
    {IDC_OPPONENT_BOX, K::GroupBox, " Opponent ", 150, 5, 140, 80, DLG_CENTER},
    {IDC_STATIC, K::Icon, "139", 160, 20, 0, 0, 0},
    {IDC_STATIC, K::Static, "Matches :", 195, 20, 40, 15, DLG_CENTER},
    {IDC_STATIC, K::Static, "Games :", 195, 40, 40, 15, DLG_CENTER},
    {IDC_STATIC, K::Static, "Points :", 195, 60, 40, 15, DLG_CENTER},
    {IDC_OPPONENT_MATCHES, K::Static, "0", 240, 20, 40, 15, DLG_CENTER},
    {IDC_OPPONENT_GAMES, K::Static, "0", 240, 40, 40, 15, DLG_CENTER},
    {IDC_OPPONENT_POINTS, K::Static, "0", 240, 60, 40, 15, DLG_CENTER},
    {IDC_TEXT, K::Static, "", 5, 93, 240, 15, DLG_CENTER | DLG_VCENTER | DLG_SUNKEN},
    {IDOK, K::PushButton, "OK", 250, 90, 40, 20, DLG_GROUP | DLG_DEFAULT},
};

constexpr DlgItem kDisconnectItems[] = {
    {IDC_STATIC, K::GroupBox, " Disconnect ", 5, 5, 220, 60, 0},
    {IDC_STATIC, K::Icon, "128", 15, 20, 20, 20, 0},
    {IDC_TEXT, K::Static, "", 45, 20, 169, 35, DLG_CENTER},
    {IDOK, K::PushButton, "Disconnect", 230, 5, 55, 20, DLG_GROUP | DLG_DEFAULT},
    {IDCANCEL, K::PushButton, "Cancel", 230, 45, 55, 20, 0},
};

constexpr DlgItem kRemotePlayItems[] = {
    {IDC_STATIC, K::GroupBox, " Select Session Type ", 5, 5, 205, 135, 0},
    {IDC_STATIC, K::Icon, "128", 15, 20, 20, 20, 0},
    {IDC_STATIC, K::Static, "Name :", 50, 27, 30, 10, 0},
    {IDC_SESSION_PLAYER_NAME, K::Edit, "", 85, 25, 115, 15, 0},
    {IDC_CREATE_SESSION, K::Radio, "Create A Session", 15, 50, 90, 20, DLG_GROUP},
    {IDC_JOIN_SESSION, K::Radio, "Connect To A Session", 110, 50, 90, 20, 0},
    {IDC_SESSION_LIST, K::ListBox, "", 15, 75, 185, 55, DLG_GROUP | DLG_SORT},
    {IDOK, K::PushButton, "OK", 215, 5, 45, 20, DLG_GROUP | DLG_DEFAULT},
    {IDCANCEL, K::PushButton, "Cancel", 215, 25, 45, 20, 0},
    {IDC_HELP_BUTTON, K::PushButton, "Help", 215, 55, 45, 20, 0},
};

constexpr DlgItem kChooseSessionItems[] = {
    {IDC_STATIC, K::GroupBox, " Select A Session To Join ", 5, 5, 135, 135, 0},
    {IDC_STATIC, K::Icon, "128", 15, 20, 21, 20, 0},
    {IDC_TEXT, K::Static, "Select An Opponent", 50, 28, 81, 10, 0},
    {IDC_SESSION_LIST, K::ListBox, "", 15, 55, 115, 75, DLG_SORT},
    {IDOK, K::PushButton, "OK", 145, 5, 45, 20, DLG_GROUP | DLG_DEFAULT},
    {IDCANCEL, K::PushButton, "Cancel", 145, 25, 45, 20, 0},
    {IDC_RESCAN, K::PushButton, "Rescan", 145, 54, 45, 20, 0},
};

// The colour buttons are drawn by the dialog; their text never shows.
constexpr DlgItem kBoardDesignerItems[] = {
    {IDC_STATIC, K::GroupBox, " Pieces  ", 5, 5, 195, 160, 0},
    {IDC_STATIC, K::Icon, "140", 15, 20, 20, 20, 0},
    {IDC_PLAYER_PIECE_COLOR, K::PushButton, "Solor Color", 50, 24, 50, 18, DLG_GROUP},
    {IDC_STATIC, K::GroupBox, " Player Squares ", 15, 50, 85, 65, 0},
    {IDC_PLAYER_SQUARE_COLOR, K::PushButton, "Solor Color", 19, 63, 75, 18, 0},
    {IDC_PLAYER_ROUND, K::Radio, "Round", 15, 120, 40, 15, DLG_GROUP},
    {IDC_PLAYER_CUBE, K::Radio, "Cube", 60, 120, 40, 15, 0},
    {IDC_PLAYER_HIDE, K::Radio, "Hide", 35, 140, 40, 15, 0},
    {IDC_STATIC, K::Icon, "139", 105, 20, 20, 20, DLG_SUNKEN},
    {IDC_OPPONENT_PIECE_COLOR, K::PushButton, "Solor Color", 140, 24, 50, 18, DLG_GROUP},
    {IDC_STATIC, K::GroupBox, " Opponent Squares ", 105, 50, 85, 65, 0},
    {IDC_OPPONENT_SQUARE_COLOR, K::PushButton, "Solor Color", 109, 63, 75, 18, 0},
    {IDC_OPPONENT_ROUND, K::Radio, "Round", 105, 120, 40, 15, DLG_GROUP},
    {IDC_OPPONENT_CUBE, K::Radio, "Cube", 150, 120, 40, 15, 0},
    {IDC_OPPONENT_HIDE, K::Radio, "Hide", 125, 140, 40, 15, 0},
    {IDC_STATIC, K::GroupBox, " Board Size ", 205, 5, 175, 55, DLG_GROUP},
    {IDC_STATIC, K::GroupBox, " Empty Squares  ", 205, 65, 85, 65, 0},
    {IDC_EMPTY_SQUARE_COLOR, K::PushButton, "Solor Color", 209, 78, 75, 18, 0},
    {IDC_STATIC, K::GroupBox, " Post Squares ", 295, 65, 85, 65, 0},
    {IDC_POST_SQUARE_COLOR, K::PushButton, "Solor Color", 299, 79, 75, 18, 0},
    {IDC_STATIC, K::GroupBox, " Available Moves ", 205, 135, 85, 65, 0},
    {IDC_AVAILABLE_MOVE_COLOR, K::PushButton, "Solor Color", 209, 148, 75, 18, 0},
    {IDC_STATIC, K::GroupBox, " Eventual Move ", 295, 135, 85, 65, 0},
    {IDC_EVENTUAL_MOVE_COLOR, K::PushButton, "Solor Color", 299, 148, 75, 18, 0},
    {IDOK, K::PushButton, "Done", 30, 170, 50, 25, DLG_DEFAULT},
    {IDC_DESIGN_OPEN, K::PushButton, "Open", 99, 170, 45, 25, 0},
    {IDC_DESIGN_SAVE, K::PushButton, "Save", 149, 170, 45, 25, 0},
};

// The lists' heights are those of the closed face; the open list takes the room it needs.
constexpr DlgExtraItem kBoardDesignerListItems[] = {
    {IDC_PLAYER_SQUARE_LIST, IDC_PLAYER_SQUARE_COLOR, 19, 87, 75, 80},
    {IDC_OPPONENT_SQUARE_LIST, IDC_OPPONENT_SQUARE_COLOR, 109, 87, 75, 80},
    {IDC_EMPTY_SQUARE_LIST, IDC_EMPTY_SQUARE_COLOR, 209, 102, 75, 80},
    {IDC_POST_SQUARE_LIST, IDC_POST_SQUARE_COLOR, 299, 103, 75, 80},
    {IDC_AVAILABLE_MOVE_LIST, IDC_AVAILABLE_MOVE_COLOR, 209, 172, 75, 80},
    {IDC_EVENTUAL_MOVE_LIST, IDC_EVENTUAL_MOVE_COLOR, 299, 172, 75, 80},
};

}  // namespace

const std::span<const DlgExtraItem> kBoardDesignerLists = kBoardDesignerListItems;
const DlgExtraItem kBoardDesignerSlider = {IDC_BOARD_SIZE, IDC_OPPONENT_HIDE, 210, 20, 160, 30};

const DlgTemplate kBoardDesignerTemplate = {IDD_BOARD_DESIGNER, "   Board Designer", 385, 205,
                                            kBoardDesignerItems};

const DlgTemplate kAboutTemplate = {IDD_ABOUTBOX, "   About Vantorel", 169, 90, kAboutItems};

const DlgTemplate kMatchPlayTemplate = {IDD_MATCH_PLAY, "   Match Play", 441, 165, kMatchPlayItems};

const DlgTemplate kScoreCardTemplate = {IDD_SCORE_CARD, "   Score Card", 295, 119, kScoreCardItems};

const DlgTemplate kDisconnectTemplate = {IDD_DISCONNECT, "   Disconnect Remote Play", 291, 73,
                                         kDisconnectItems};

const DlgTemplate kRemotePlayTemplate = {IDD_REMOTE_PLAY, "   Remote Play", 265, 151,
                                         kRemotePlayItems};

const DlgTemplate kChooseSessionTemplate = {IDD_CHOOSE_SESSION, "   Choose A Session", 195, 151,
                                            kChooseSessionItems};
