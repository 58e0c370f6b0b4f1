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
    {IDC_STATIC, K::GroupBox, " Select Your Opponent ", 165, 5, 221, 155, 0},
    {IDC_STATIC, K::Icon, "139", 175, 20, 0, 0, 0},
    {IDC_STATIC, K::GroupBox, " Remote Play ", 210, 20, 165, 40, 0},
    {IDC_REMOTE, K::Radio, "Internet, LAN, Modem, Serial, Other...", 220, 35, 145, 15, DLG_GROUP},
    {IDC_STATIC, K::GroupBox, " Play Against The Computer ", 175, 65, 200, 40, 0},
    {IDC_BEGINNER, K::Radio, "Beginner", 185, 80, 55, 15, 0},
    {IDC_INTERMEDIATE, K::Radio, "Intermediate", 245, 80, 60, 15, 0},
    {IDC_ADVANCED, K::Radio, "Advanced", 310, 80, 55, 15, 0},
    {IDC_STATIC, K::GroupBox, " Two Players On This Machine ", 175, 110, 200, 40, 0},
    {IDC_LOCAL, K::Radio, "Name Of Opponent", 190, 125, 80, 15, 0},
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

}  // namespace

const DlgTemplate kAboutTemplate = {IDD_ABOUTBOX, "   About Vantorel", 169, 90, "MS Sans Serif", 8,
                                    kAboutItems};

const DlgTemplate kMatchPlayTemplate = {
    IDD_MATCH_PLAY, "   Match Play", 391, 165, "MS Sans Serif", 8, kMatchPlayItems};

const DlgTemplate kScoreCardTemplate = {
    IDD_SCORE_CARD, "   Score Card", 295, 119, "MS Sans Serif", 8, kScoreCardItems};

const DlgTemplate kDisconnectTemplate = {
    IDD_DISCONNECT, "   Disconnect Remote Play", 291, 73, "MS Sans Serif", 8, kDisconnectItems};
