// SPDX-License-Identifier: MIT
// Dialog templates. Each control: {id, kind, text, x, y, width, height, flags} in dialog units,
// listed in tab order; a group mark starts a new group, which is what separates radio groups.
// A letter after & is the control's Alt key (a box's goes to the first control inside it).
// Icons name their resource number as text and take their own size.
#include "res/dialogs.h"

namespace {

using K = EDlgKind;

// Only the version line and the OK button have ids of their own here. The other entries share
// IDC_STATIC, so code cannot pick one of them out by id; a line that has to change at run time
// needs its own number in res/dialogs.h first.
constexpr DlgItem kAboutItems[] = {
    {IDC_STATIC, K::ICON, "128", 9, 7, 0, 0, 0},
    {IDC_STATIC, K::STATIC, "Vantorel", 49, 7, 70, 15, DLG_CENTER},
    {IDC_ABOUT_VERSION, K::STATIC, "", 49, 22, 70, 10, DLG_CENTER},
    {IDC_STATIC, K::STATIC, "Free software under the MIT License.", 9, 52, 151, 20, DLG_CENTER},
    {IDOK, K::PUSH_BUTTON, "OK", 135, 5, 30, 29, DLG_GROUP | DLG_DEFAULT},
};

// The opponent radios form one group from IDC_REMOTE to IDC_EXPERT, because the boxes and icons
// between them carry no group mark and the mark on IDC_OPPONENT_NAME ends the run. Counting from 0
// gives remote 0, beginner 1, intermediate 2, advanced 3, local 4 and expert 5. The ids cannot
// stand in for that count: IDC_EXPERT is 1051, so subtracting IDC_REMOTE (1021) would give 30. A
// new radio therefore goes at the end, and its Alt letter must differ from those already taken.
constexpr DlgItem kMatchPlayItems[] = {
    {IDC_STATIC, K::GROUP_BOX, " &Name To Use ", 5, 5, 155, 50, 0},
    {IDC_STATIC, K::ICON, "140", 15, 20, 0, 0, 0},
    {IDC_PLAYER_NAME, K::EDIT, "", 50, 26, 100, 15, DLG_GROUP},
    {IDC_STATIC, K::GROUP_BOX, " Select Type Of Match To Play ", 5, 60, 155, 75, 0},
    {IDC_STATIC, K::ICON, "128", 15, 75, 0, 0, 0},
    {IDC_BEST_OF, K::RADIO, "\"&Best Of\"", 50, 83, 50, 15, DLG_GROUP},
    {IDC_UP_TO, K::RADIO, "\"&Up To\" ", 50, 105, 50, 15, 0},
    {IDC_BEST_OF_GAMES, K::EDIT, "", 105, 83, 40, 15, DLG_GROUP | DLG_NUMBER},
    {IDC_UP_TO_POINTS, K::EDIT, "", 105, 105, 40, 15, DLG_NUMBER},
    {IDC_STATIC, K::GROUP_BOX, " Select Your Opponent ", 165, 5, 271, 155, 0},
    {IDC_STATIC, K::ICON, "139", 175, 20, 0, 0, 0},
    {IDC_STATIC, K::GROUP_BOX, " Remote Play ", 210, 20, 215, 40, 0},
    {IDC_REMOTE, K::RADIO, "&Internet, LAN, Modem, Serial, Other...", 220, 35, 145, 15, DLG_GROUP},
    {IDC_STATIC, K::GROUP_BOX, " Play Against The Computer ", 175, 65, 250, 40, 0},
    {IDC_BEGINNER, K::RADIO, "Be&ginner", 185, 80, 55, 15, 0},
    {IDC_INTERMEDIATE, K::RADIO, "In&termediate", 245, 80, 60, 15, 0},
    {IDC_ADVANCED, K::RADIO, "&Advanced", 310, 80, 55, 15, 0},
    {IDC_STATIC, K::GROUP_BOX, " Two Players On This Machine ", 175, 110, 250, 40, 0},
    {IDC_LOCAL, K::RADIO, "Name &Of Opponent", 190, 125, 80, 15, 0},
    // Beside "Advanced", but last of the group: a radio's place in its group is its mode.
    {IDC_EXPERT, K::RADIO, "&Expert", 370, 80, 45, 15, 0},
    {IDC_OPPONENT_NAME, K::EDIT, "", 275, 125, 90, 15, DLG_GROUP},
    {IDOK, K::PUSH_BUTTON, "&Start New Match", 15, 140, 75, 20, DLG_DEFAULT},
    {IDCANCEL, K::PUSH_BUTTON, "&Cancel", 100, 140, 50, 20, 0},
};

// The opponent's half repeats the player's half 145 units further right (boxes at 5 and 150,
// labels at 50 and 195, figures at 95 and 240), so a change to one half needs the same change in
// the other. The two boxes have their own ids, unlike other group boxes, which lets code reach
// their captions.
constexpr DlgItem kScoreCardItems[] = {
    {IDC_PLAYER_BOX, K::GROUP_BOX, " Player ", 5, 5, 140, 80, DLG_CENTER},
    {IDC_STATIC, K::ICON, "140", 15, 20, 0, 0, 0},
    {IDC_STATIC, K::STATIC, "Matches :", 50, 20, 40, 15, DLG_CENTER},
    {IDC_STATIC, K::STATIC, "Games :", 50, 40, 40, 15, DLG_CENTER},
    {IDC_STATIC, K::STATIC, "Points :", 50, 60, 40, 15, DLG_CENTER},
    {IDC_PLAYER_MATCHES, K::STATIC, "0", 95, 20, 40, 15, DLG_CENTER},
    {IDC_PLAYER_GAMES, K::STATIC, "0", 95, 40, 40, 15, DLG_CENTER},
    {IDC_PLAYER_POINTS, K::STATIC, "0", 95, 60, 40, 15, DLG_CENTER},
    {IDC_OPPONENT_BOX, K::GROUP_BOX, " Opponent ", 150, 5, 140, 80, DLG_CENTER},
    {IDC_STATIC, K::ICON, "139", 160, 20, 0, 0, 0},
    {IDC_STATIC, K::STATIC, "Matches :", 195, 20, 40, 15, DLG_CENTER},
    {IDC_STATIC, K::STATIC, "Games :", 195, 40, 40, 15, DLG_CENTER},
    {IDC_STATIC, K::STATIC, "Points :", 195, 60, 40, 15, DLG_CENTER},
    {IDC_OPPONENT_MATCHES, K::STATIC, "0", 240, 20, 40, 15, DLG_CENTER},
    {IDC_OPPONENT_GAMES, K::STATIC, "0", 240, 40, 40, 15, DLG_CENTER},
    {IDC_OPPONENT_POINTS, K::STATIC, "0", 240, 60, 40, 15, DLG_CENTER},
    {IDC_TEXT, K::STATIC, "", 5, 93, 240, 15, DLG_CENTER | DLG_VCENTER | DLG_SUNKEN},
    {IDOK, K::PUSH_BUTTON, "&OK", 250, 90, 40, 20, DLG_GROUP | DLG_DEFAULT},
};

// The confirming button is IDOK and also the default, so Enter disconnects, while keeping the
// session takes IDCANCEL. The question has the id IDC_TEXT so that code can set its wording.
constexpr DlgItem kDisconnectItems[] = {
    {IDC_STATIC, K::GROUP_BOX, " Disconnect ", 5, 5, 220, 60, 0},
    {IDC_STATIC, K::ICON, "128", 15, 20, 20, 20, 0},
    {IDC_TEXT, K::STATIC, "", 45, 20, 169, 35, DLG_CENTER},
    {IDOK, K::PUSH_BUTTON, "Disconnect", 230, 5, 55, 20, DLG_GROUP | DLG_DEFAULT},
    {IDCANCEL, K::PUSH_BUTTON, "Cancel", 230, 45, 55, 20, 0},
};

// The two session radios stand in the order of CRemotePlayChoice::mode: create is 0 and connect is
// 1, so swapping them would swap the meaning of a mode read from their position. The group mark on
// the list keeps it out of the radio group. As the list is sorted, a row's position need not be
// the order in which the entries were added.
constexpr DlgItem kRemotePlayItems[] = {
    {IDC_STATIC, K::GROUP_BOX, " Select Session Type ", 5, 5, 205, 135, 0},
    {IDC_STATIC, K::ICON, "128", 15, 20, 20, 20, 0},
    {IDC_STATIC, K::STATIC, "Name :", 50, 27, 30, 10, 0},
    {IDC_SESSION_PLAYER_NAME, K::EDIT, "", 85, 25, 115, 15, 0},
    {IDC_CREATE_SESSION, K::RADIO, "Create A Session", 15, 50, 90, 20, DLG_GROUP},
    {IDC_JOIN_SESSION, K::RADIO, "Connect To A Session", 110, 50, 90, 20, 0},
    {IDC_SESSION_LIST, K::LIST_BOX, "", 15, 75, 185, 55, DLG_GROUP | DLG_SORT},
    {IDOK, K::PUSH_BUTTON, "OK", 215, 5, 45, 20, DLG_GROUP | DLG_DEFAULT},
    {IDCANCEL, K::PUSH_BUTTON, "Cancel", 215, 25, 45, 20, 0},
    {IDC_HELP_BUTTON, K::PUSH_BUTTON, "Help", 215, 55, 45, 20, 0},
};

// This list has the same id as the one in kRemotePlayItems but holds sessions instead of service
// providers, so a lookup by IDC_SESSION_LIST only makes sense within its own dialog. It is sorted
// too, and a rescan can therefore move a session to another row.
constexpr DlgItem kChooseSessionItems[] = {
    {IDC_STATIC, K::GROUP_BOX, " Select A Session To Join ", 5, 5, 135, 135, 0},
    {IDC_STATIC, K::ICON, "128", 15, 20, 21, 20, 0},
    {IDC_TEXT, K::STATIC, "Select An Opponent", 50, 28, 81, 24, 0},
    {IDC_SESSION_LIST, K::LIST_BOX, "", 15, 55, 115, 75, DLG_SORT},
    {IDOK, K::PUSH_BUTTON, "OK", 145, 5, 45, 20, DLG_GROUP | DLG_DEFAULT},
    {IDCANCEL, K::PUSH_BUTTON, "Cancel", 145, 25, 45, 20, 0},
    {IDC_RESCAN, K::PUSH_BUTTON, "Rescan", 145, 54, 45, 20, 0},
};

// The colour buttons are drawn by the dialog; their text never shows.
constexpr DlgItem kBoardDesignerItems[] = {
    {IDC_STATIC, K::GROUP_BOX, " Pieces  ", 5, 5, 195, 160, 0},
    {IDC_STATIC, K::ICON, "140", 15, 20, 20, 20, 0},
    {IDC_PLAYER_PIECE_COLOR, K::PUSH_BUTTON, "Solor Color", 50, 24, 50, 18, DLG_GROUP},
    {IDC_STATIC, K::GROUP_BOX, " Player Squares ", 15, 50, 85, 65, 0},
    {IDC_PLAYER_SQUARE_COLOR, K::PUSH_BUTTON, "Solor Color", 19, 63, 75, 18, 0},
    {IDC_PLAYER_ROUND, K::RADIO, "&Round", 15, 120, 40, 15, DLG_GROUP},
    {IDC_PLAYER_CUBE, K::RADIO, "&Cube", 60, 120, 40, 15, 0},
    {IDC_PLAYER_HIDE, K::RADIO, "&Hide", 35, 140, 40, 15, 0},
    {IDC_STATIC, K::ICON, "139", 105, 20, 20, 20, DLG_SUNKEN},
    {IDC_OPPONENT_PIECE_COLOR, K::PUSH_BUTTON, "Solor Color", 140, 24, 50, 18, DLG_GROUP},
    {IDC_STATIC, K::GROUP_BOX, " Opponent Squares ", 105, 50, 85, 65, 0},
    {IDC_OPPONENT_SQUARE_COLOR, K::PUSH_BUTTON, "Solor Color", 109, 63, 75, 18, 0},
    {IDC_OPPONENT_ROUND, K::RADIO, "Ro&und", 105, 120, 40, 15, DLG_GROUP},
    {IDC_OPPONENT_CUBE, K::RADIO, "Cu&be", 150, 120, 40, 15, 0},
    {IDC_OPPONENT_HIDE, K::RADIO, "H&ide", 125, 140, 40, 15, 0},
    {IDC_STATIC, K::GROUP_BOX, " Board Si&ze ", 205, 5, 175, 55, DLG_GROUP},
    {IDC_STATIC, K::GROUP_BOX, " Empty Squares  ", 205, 65, 85, 65, 0},
    {IDC_EMPTY_SQUARE_COLOR, K::PUSH_BUTTON, "Solor Color", 209, 78, 75, 18, 0},
    {IDC_STATIC, K::GROUP_BOX, " Post Squares ", 295, 65, 85, 65, 0},
    {IDC_POST_SQUARE_COLOR, K::PUSH_BUTTON, "Solor Color", 299, 79, 75, 18, 0},
    {IDC_STATIC, K::GROUP_BOX, " Available Moves ", 205, 135, 85, 65, 0},
    {IDC_AVAILABLE_MOVE_COLOR, K::PUSH_BUTTON, "Solor Color", 209, 148, 75, 18, 0},
    {IDC_STATIC, K::GROUP_BOX, " Eventual Move ", 295, 135, 85, 65, 0},
    {IDC_EVENTUAL_MOVE_COLOR, K::PUSH_BUTTON, "Solor Color", 299, 148, 75, 18, 0},
    {IDOK, K::PUSH_BUTTON, "&Done", 30, 170, 50, 25, DLG_DEFAULT},
    {IDC_DESIGN_OPEN, K::PUSH_BUTTON, "&Open", 99, 170, 45, 25, 0},
    {IDC_DESIGN_SAVE, K::PUSH_BUTTON, "&Save", 149, 170, 45, 25, 0},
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

// The span refers to the array above without copying it, which is sound because the array lives as
// long as the program. Each list sits 6 units below the button it follows, with the same left edge
// and width: the player's button ends at 63 + 18 = 81 and its list starts at 87. Moving a button
// means moving its list as well.
const std::span<const DlgExtraItem> kBoardDesignerLists = kBoardDesignerListItems;
// It lies inside the Board Size box, which spans 205 to 380 across and 5 to 60 down. That box has
// only the shared IDC_STATIC id and cannot be named as the anchor, so the slider follows the last
// opponent shape radio in tab order.
const DlgExtraItem kBoardDesignerSlider = {IDC_BOARD_SIZE, IDC_OPPONENT_HIDE, 210, 20, 160, 30};

// The items hold neither the six lists nor the slider; the dialog class has to add those from the
// two constants above. The size leaves 5 units beyond the outermost boxes, which end at 380 and
// 200.
const DlgTemplate kBoardDesignerTemplate = {IDD_BOARD_DESIGNER, "   Board Designer", 385, 205,
                                            kBoardDesignerItems};

// The OK button reaches 135 + 30 = 165 of the 169 units of width, so a wider button needs a wider
// dialog.
const DlgTemplate kAboutTemplate = {IDD_ABOUTBOX, "   About Vantorel", 169, 90, kAboutItems};

// The opponent box sets both measures: it ends at 165 + 271 = 436 across and 160 down, 5 units
// short of each edge.
const DlgTemplate kMatchPlayTemplate = {IDD_MATCH_PLAY, "   Match Play", 441, 165, kMatchPlayItems};

// The height has to cover the result line and the OK button below the two boxes; the button ends
// lowest, at 90 + 20 = 110.
const DlgTemplate kScoreCardTemplate = {IDD_SCORE_CARD, "   Score Card", 295, 119, kScoreCardItems};

// The buttons stand to the right of the box and end at 230 + 55 = 285, so they decide the width.
const DlgTemplate kDisconnectTemplate = {IDD_DISCONNECT, "   Disconnect Remote Play", 291, 73,
                                         kDisconnectItems};

// Connect shows this dialog first, and the provider picked in it decides which service then looks
// for or creates sessions.
const DlgTemplate kRemotePlayTemplate = {IDD_REMOTE_PLAY, "   Remote Play", 265, 151,
                                         kRemotePlayItems};

// Used on the joining path only, once a service is open, since the sessions it lists are found
// through CRemoteSession::Interface.
const DlgTemplate kChooseSessionTemplate = {IDD_CHOOSE_SESSION, "   Choose A Session", 195, 151,
                                            kChooseSessionItems};
