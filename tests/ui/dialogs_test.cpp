// SPDX-License-Identifier: MIT
// The dialogs built from templates: dialog-unit layout, Match Play, the score card, About and
// Disconnect Remote Play, driven with QTest on the offscreen platform.
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

#include "app/aboutdlg.h"
#include "platform/windows/dialogtemplate.h"
#include "records/matchplaydlg.h"
#include "records/scorecarddlg.h"
#include "remote/disconnectdlg.h"
#include "res/dialogs.h"
#include "support/core_fixture.h"

namespace {

// Calls `act` with the next modal dialog that opens, from inside that dialog's event loop.
// Should none open, the test fails instead of hanging.
void OnNextModal(std::function<void(QWidget*)> act) {
  // Polling works because a modal dialog runs its own event loop, which keeps firing this timer
  // while the caller is blocked in DoModal or in a click. So OnNextModal has to be called before
  // the step that opens the dialog. With qApp as parent, the timer outlives this function.
  auto* timer = new QTimer(qApp);
  // The clock is on the heap because this function returns long before the callback runs. The
  // callback owns it and deletes it on its single pass beyond the early return.
  auto* clock = new QElapsedTimer;
  clock->start();
  // `act` is copied into the lambda, but whatever it captures by reference must still exist when
  // the dialog opens. The tests ensure this by declaring their dialog and result variables first.
  QObject::connect(timer, &QTimer::timeout, [timer, clock, act] {
    QWidget* modal = QApplication::activeModalWidget();
    // With no modal dialog yet, the callback waits for the next tick, up to ten seconds. After
    // that it falls through with a null `modal` and reports the failure.
    if (!modal && clock->elapsed() < 10000) {
      return;
    }
    // The timer stops before `act` runs because `act` may open another modal dialog. That nested
    // event loop would otherwise fire this timer again and call `act` a second time.
    timer->stop();
    // The timer is still emitting its signal here, so its deletion is left to the event loop.
    timer->deleteLater();
    delete clock;
    if (modal) {
      act(modal);
    } else {
      ADD_FAILURE() << "no modal dialog opened";
    }
  });
  timer->start(5);
}

// The button of a modal dialog that carries this text (its Alt key's mark aside).
QPushButton* ButtonOf(QWidget* dialog, const QString& text) {
  // The search covers nested children too. Each '&' is dropped before comparing, so a button
  // labelled "&OK" is found as "OK".
  for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
    if (QString(button->text()).remove(QLatin1Char('&')) == text) {
      return button;
    }
  }
  // A null result can go straight to Press, which reports it as a failure.
  return nullptr;
}

void Press(QWidget* widget) {
  // The assertion leaves Press only. The calling test is marked failed but carries on with its
  // next line.
  ASSERT_NE(widget, nullptr);
  // The click is delivered synchronously, so Press does not return until the widget's handlers
  // have run, including any modal dialog they open.
  QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center());
}

// A shell of a connected session that also records closing the session and the chat window.
class CSessionShell : public CRecordingShell {
 public:
  CSessionShell() { connected = true; }
  void CloseSession() override {
    // The entry in `effects` lets tests check where closing falls among the other recorded steps.
    // Clearing `connected` makes later radio clicks behave as in an unconnected game.
    effects.push_back("close");
    connected = false;
  }
  void CloseChatBar() override { effects.push_back("chat closed"); }
};

// While the hook is installed, a failed field check lands in `prompts` instead of opening a
// message box. Tests can then press OK on bad input without anything blocking, and compare the
// exact texts and their number.
class DialogTest : public CoreTest {
 protected:
  DialogTest() {
    // The hook captures `this`, so it must not outlive the fixture; the destructor replaces it
    // with an empty one.
    SetPromptHook([this](const QString& prompt) { prompts.push_back(prompt.toStdString()); });
  }
  ~DialogTest() override { SetPromptHook({}); }

  std::vector<std::string> prompts;
};

// ---------------------------------------------------------------------------------------------
// Dialog units

TEST_F(DialogTest, ControlsArePlacedByTheirTemplateRectangles) {
  CMatchPlayDlg dialog;
  const CDialogUnits& units = dialog.Units();
  EXPECT_EQ(units.baseY, QFontMetrics(dialog.font()).height());
  // The template's size is in dialog units, 441 wide and 165 high. Width and height are converted
  // by separate functions because the two axes have different base units.
  EXPECT_EQ(dialog.size(), QSize(units.X(441), units.Y(165)));
  for (const DlgItem& item : kMatchPlayTemplate.items) {
    // By Win32 convention IDC_STATIC is shared by controls nobody needs to look up, so it cannot
    // pick out one item to compare.
    if (item.id == IDC_STATIC) {
      continue;
    }
    SCOPED_TRACE(item.id);
    // This one is an assertion because the next line dereferences the item.
    ASSERT_NE(dialog.Item(item.id), nullptr);
    EXPECT_EQ(dialog.Item(item.id)->geometry(), units.Map(item.x, item.y, item.w, item.h));
  }
  // An id that is not in the template gives null, not some fallback control.
  EXPECT_EQ(dialog.Item(12345), nullptr);
  // The leading blanks belong to the caption and are compared exactly.
  EXPECT_EQ(dialog.windowTitle(), "   Match Play");
}

TEST_F(DialogTest, ControlKindsFollowTheTemplate) {
  // Up To is chosen so that the points field is enabled and can take the typed keys below.
  g_settings->matchType = MATCH_UP_TO;
  CMatchPlayDlg dialog;
  EXPECT_NE(dialog.ItemAs<QLineEdit>(IDC_PLAYER_NAME), nullptr);
  EXPECT_NE(dialog.ItemAs<QRadioButton>(IDC_BEST_OF), nullptr);
  // The text comes back with its quotes and '&' intact; the '&' is what makes B the Alt key.
  EXPECT_EQ(dialog.ItemText(IDC_BEST_OF), "\"&Best Of\"") << "Alt+B";
  EXPECT_EQ(dialog.ItemText(IDC_UP_TO), "\"&Up To\" ") << "Alt+U";
  EXPECT_TRUE(dialog.ItemAs<QPushButton>(IDOK)->isDefault());
  EXPECT_FALSE(dialog.ItemAs<QPushButton>(IDCANCEL)->isDefault());

  // Number fields take digits only; the name fields take anything.
  dialog.show();
  // The keys arrive one by one after the digits already there, and 'a', '-', the blank and 'b' are
  // refused. A stored 50 would become 50123.
  QTest::keyClicks(dialog.Item(IDC_UP_TO_POINTS), "a1-2 b3");
  EXPECT_EQ(dialog.ItemText(IDC_UP_TO_POINTS), QString::number(g_settings->upTo) + "123");
  dialog.SetItemText(IDC_PLAYER_NAME, "");
  QTest::keyClicks(dialog.Item(IDC_PLAYER_NAME), "a1-2");
  EXPECT_EQ(dialog.ItemText(IDC_PLAYER_NAME), "a1-2");

  // The tab order is the template's.
  std::vector<int> order;
  // Each control carries its template id as its object name, so the focus chain can be read back
  // as numbers. A tab stop without a numeric name would show up as 0 and fail the comparison.
  QWidget* widget = dialog.Item(IDC_PLAYER_NAME);
  while (order.size() < 14) {
    // Widgets that Tab does not stop at, such as labels, are also in the chain and are passed
    // over. The chain is a ring, so a missing tab stop would make early ids appear again before
    // fourteen are collected.
    if (widget->focusPolicy() & Qt::TabFocus) {
      order.push_back(widget->objectName().toInt());
    }
    widget = widget->nextInFocusChain();
  }
  EXPECT_EQ(order, (std::vector<int>{1026, 1019, 1020, 1029, 1031, 1021, 1022, 1023, 1024, 1025,
                                     IDC_EXPERT, 1035, IDOK, IDCANCEL}));
}

// ---------------------------------------------------------------------------------------------
// Match Play: opening

const int kOpponentRadios[] = {IDC_REMOTE,   IDC_BEGINNER, IDC_INTERMEDIATE,
                               IDC_ADVANCED, IDC_LOCAL,    IDC_EXPERT};

// One row gives two stored settings and the state the dialog must open in. The points field has no
// column of its own, since it must be the opposite of `bestOfEnabled`.
struct OpeningCase {
  int matchType;
  int opponentMode;
  int checkedMatch;
  int checkedOpponent;
  bool bestOfEnabled;
  bool opponentNameEnabled;
};

class MatchPlayOpening : public DialogTest, public ::testing::WithParamInterface<OpeningCase> {};

TEST_P(MatchPlayOpening, ChecksAndEnablesFromTheSettings) {
  const OpeningCase& c = GetParam();
  // Both settings are in place before the dialog is built, as it takes its opening state from
  // them.
  g_settings->matchType = c.matchType;
  g_settings->opponentMode = c.opponentMode;
  CMatchPlayDlg dialog;
  dialog.show();
  // Comparing every radio with the one expected id also proves that no second radio in the group
  // is checked.
  for (int id : {IDC_BEST_OF, IDC_UP_TO}) {
    EXPECT_EQ(dialog.IsChecked(id), id == c.checkedMatch) << id;
  }
  for (int id : kOpponentRadios) {
    EXPECT_EQ(dialog.IsChecked(id), id == c.checkedOpponent) << id;
  }
  EXPECT_EQ(dialog.IsItemEnabled(IDC_BEST_OF_GAMES), c.bestOfEnabled);
  EXPECT_EQ(dialog.IsItemEnabled(IDC_UP_TO_POINTS), !c.bestOfEnabled);
  EXPECT_EQ(dialog.IsItemEnabled(IDC_OPPONENT_NAME), c.opponentNameEnabled);
}

// The opponent's name is enabled just in the rows that end with IDC_LOCAL checked, including the
// row with the unknown mode 9.
INSTANTIATE_TEST_SUITE_P(
    Modes, MatchPlayOpening,
    ::testing::Values(OpeningCase{MATCH_BEST_OF, OPP_REMOTE, IDC_BEST_OF, IDC_REMOTE, true, false},
                      OpeningCase{MATCH_UP_TO, OPP_BEGINNER, IDC_UP_TO, IDC_BEGINNER, false, false},
                      OpeningCase{MATCH_BEST_OF, OPP_INTERMEDIATE, IDC_BEST_OF, IDC_INTERMEDIATE,
                                  true, false},
                      OpeningCase{MATCH_UP_TO, OPP_ADVANCED, IDC_UP_TO, IDC_ADVANCED, false, false},
                      OpeningCase{MATCH_BEST_OF, OPP_LOCAL, IDC_BEST_OF, IDC_LOCAL, true, true},
                      OpeningCase{MATCH_UP_TO, OPP_EXPERT, IDC_UP_TO, IDC_EXPERT, false, false},
                      // Anything but Best Of is Up To; an unknown mode is a second player.
                      OpeningCase{7, 9, IDC_UP_TO, IDC_LOCAL, false, true}));

TEST_F(DialogTest, MatchPlayOpensWithTheSettingsOfAnUpToMatchAgainstAnn) {
  CopyTextField(g_settings->playerName, "Bob");
  g_settings->matchType = MATCH_UP_TO;
  g_settings->bestOf = 5;
  g_settings->upTo = 75;
  g_settings->opponentMode = OPP_LOCAL;
  CopyTextField(g_settings->opponentName, "Ann");
  CMatchPlayDlg dialog;
  dialog.show();
  EXPECT_TRUE(dialog.IsChecked(IDC_UP_TO));
  EXPECT_TRUE(dialog.IsItemEnabled(IDC_UP_TO_POINTS));
  EXPECT_EQ(dialog.ItemText(IDC_UP_TO_POINTS), "75");
  // The number of the match type not in use is disabled but still shows its stored value, here 5.
  EXPECT_FALSE(dialog.IsItemEnabled(IDC_BEST_OF_GAMES));
  EXPECT_EQ(dialog.ItemText(IDC_BEST_OF_GAMES), "5");
  EXPECT_TRUE(dialog.IsChecked(IDC_LOCAL));
  EXPECT_TRUE(dialog.IsItemEnabled(IDC_OPPONENT_NAME));
  EXPECT_EQ(dialog.ItemText(IDC_OPPONENT_NAME), "Ann");
  EXPECT_EQ(dialog.ItemText(IDC_PLAYER_NAME), "Bob");
  // The focus starts in the player's name, all of it selected.
  EXPECT_EQ(dialog.focusWidget(), dialog.Item(IDC_PLAYER_NAME));
  // With the whole name selected, the first key typed replaces it.
  EXPECT_EQ(dialog.ItemAs<QLineEdit>(IDC_PLAYER_NAME)->selectedText(), "Bob");
}

// ---------------------------------------------------------------------------------------------
// Match Play: radios

TEST_F(DialogTest, MatchTypeRadiosSwitchTheirNumberFields) {
  g_settings->matchType = MATCH_UP_TO;
  CMatchPlayDlg dialog;
  dialog.show();
  // Each click has to move the check mark and swap which number field is enabled; the second click
  // proves that the way back works too.
  Press(dialog.Item(IDC_BEST_OF));
  EXPECT_TRUE(dialog.IsChecked(IDC_BEST_OF));
  EXPECT_FALSE(dialog.IsChecked(IDC_UP_TO));
  EXPECT_TRUE(dialog.IsItemEnabled(IDC_BEST_OF_GAMES));
  EXPECT_FALSE(dialog.IsItemEnabled(IDC_UP_TO_POINTS));
  Press(dialog.Item(IDC_UP_TO));
  EXPECT_FALSE(dialog.IsChecked(IDC_BEST_OF));
  EXPECT_FALSE(dialog.IsItemEnabled(IDC_BEST_OF_GAMES));
  EXPECT_TRUE(dialog.IsItemEnabled(IDC_UP_TO_POINTS));
}

TEST_F(DialogTest, OpponentRadiosEnableTheNameOnlyForASecondPlayerAndAskNothingUnconnected) {
  g_settings->matchType = MATCH_BEST_OF;
  g_settings->opponentMode = OPP_REMOTE;
  CMatchPlayDlg dialog;
  dialog.show();
  EXPECT_TRUE(dialog.IsChecked(IDC_REMOTE));

  // A question would open a modal dialog inside the click; none may.
  int questions = 0;
  // OnNextModal would not do here, because it fails when nothing opens, and nothing opening is the
  // result wanted.
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    if (QWidget* modal = QApplication::activeModalWidget()) {
      ++questions;
      // Closing an unexpected question ends its event loop, so the test would fail on the count
      // instead of hanging inside the click.
      modal->close();
    }
  });
  watch.start(1);

  Press(dialog.Item(IDC_LOCAL));
  EXPECT_TRUE(dialog.IsItemEnabled(IDC_OPPONENT_NAME));
  Press(dialog.Item(IDC_INTERMEDIATE));
  EXPECT_FALSE(dialog.IsItemEnabled(IDC_OPPONENT_NAME));
  EXPECT_TRUE(dialog.IsChecked(IDC_INTERMEDIATE));
  EXPECT_FALSE(dialog.IsChecked(IDC_LOCAL));
  // Going back to the remote radio is the step most likely to ask something, so it comes last,
  // after a second player and a computer opponent have been chosen.
  Press(dialog.Item(IDC_REMOTE));
  EXPECT_TRUE(dialog.IsChecked(IDC_REMOTE));
  // The two groups are apart: the match type stays as it was.
  EXPECT_TRUE(dialog.IsChecked(IDC_BEST_OF));
  // The watching timer fires only while events are processed, so a short wait gives it a chance to
  // see a dialog left open.
  QTest::qWait(20);
  EXPECT_EQ(questions, 0);
  EXPECT_TRUE(shell.sent.empty());
}

// ---------------------------------------------------------------------------------------------
// Match Play: the checks of "Start New Match"

struct CheckCase {
  // `what` becomes the test's name through the lambda at the end of the table, so it must be
  // unique and a valid identifier part, without blanks.
  const char* what;
  int matchType;
  const char* name;
  const char* bestOf;
  const char* upTo;
  const char* opponentName;
  const char* prompt;
  int focus;  // the control that gets the focus; 0 for a disabled one, which cannot take it
};

class MatchPlayChecks : public DialogTest, public ::testing::WithParamInterface<CheckCase> {};

TEST_P(MatchPlayChecks, ShowTheFirstFailingPromptAndKeepTheDialogOpen) {
  const CheckCase& c = GetParam();
  g_settings->matchType = c.matchType;
  // A second player is chosen so that the opponent's name is enabled and takes part in the checks.
  g_settings->opponentMode = OPP_LOCAL;
  CMatchPlayDlg dialog;
  dialog.show();
  // The texts are set directly, not typed, because typing would refuse some of them: the letter in
  // "12a" or the eleventh character of a name.
  dialog.SetItemText(IDC_PLAYER_NAME, c.name);
  dialog.SetItemText(IDC_BEST_OF_GAMES, c.bestOf);
  dialog.SetItemText(IDC_UP_TO_POINTS, c.upTo);
  dialog.SetItemText(IDC_OPPONENT_NAME, c.opponentName);
  Press(dialog.Item(IDOK));
  // Comparing the whole list proves there was exactly one prompt, so the checks stop at the first
  // failure even when several fields are wrong.
  EXPECT_EQ(prompts, std::vector<std::string>{c.prompt});
  EXPECT_TRUE(dialog.isVisible());
  if (c.focus) {
    EXPECT_EQ(dialog.focusWidget(), dialog.Item(c.focus));
  }
}

// The bad numbers sit right beside the limits: 2 and 1000 around 3 to 999, 0 and 30000 around 1 to
// 29999, and names of 11 letters against a limit of 10. The best-of number is checked even in an
// Up To match, where its field is disabled, so it can block the start without being able to take
// the focus. NameBeforeNumbers has four bad fields and must prompt for the player's name.
INSTANTIATE_TEST_SUITE_P(
    Fields, MatchPlayChecks,
    ::testing::Values(CheckCase{"BestOfTooSmall", MATCH_BEST_OF, "Ann", "2", "5", "Bob",
                                "Please enter an integer between 3 and 999.", IDC_BEST_OF_GAMES},
                      CheckCase{"DisabledBestOfTooLarge", MATCH_UP_TO, "Ann", "1000", "5", "Bob",
                                "Please enter an integer between 3 and 999.", 0},
                      CheckCase{"BestOfEmpty", MATCH_BEST_OF, "Ann", "", "5", "Bob",
                                "Please enter a positive integer.", IDC_BEST_OF_GAMES},
                      CheckCase{"UpToEmpty", MATCH_UP_TO, "Ann", "3", "", "Bob",
                                "Please enter a positive integer.", IDC_UP_TO_POINTS},
                      CheckCase{"UpToNotANumber", MATCH_UP_TO, "Ann", "3", "12a", "Bob",
                                "Please enter a positive integer.", IDC_UP_TO_POINTS},
                      // Digits beyond any number are told the limit.
                      CheckCase{"UpToBeyond32Bits", MATCH_UP_TO, "Ann", "3", "99999999999", "Bob",
                                "Please enter an integer between 1 and 29999.", IDC_UP_TO_POINTS},
                      CheckCase{"BestOfFarBeyond", MATCH_BEST_OF, "Ann",
                                "99999999999999999999999999", "5", "Bob",
                                "Please enter an integer between 3 and 999.", IDC_BEST_OF_GAMES},
                      CheckCase{"NameEmpty", MATCH_UP_TO, "", "3", "5", "Bob",
                                "Please enter a name.", IDC_PLAYER_NAME},
                      CheckCase{"NameOnlyBlanks", MATCH_UP_TO, "   ", "3", "5", "Bob",
                                "Please enter a name.", IDC_PLAYER_NAME},
                      CheckCase{"OpponentNameBlank", MATCH_UP_TO, "Ann", "3", "5", " \t ",
                                "Please enter a name.", IDC_OPPONENT_NAME},
                      CheckCase{"UpToZero", MATCH_UP_TO, "Ann", "3", "0", "Bob",
                                "Please enter an integer between 1 and 29999.", IDC_UP_TO_POINTS},
                      CheckCase{"UpToTooLarge", MATCH_UP_TO, "Ann", "3", "30000", "Bob",
                                "Please enter an integer between 1 and 29999.", IDC_UP_TO_POINTS},
                      CheckCase{"NameTooLong", MATCH_UP_TO, "Abcdefghijk", "3", "5", "Bob",
                                "Please enter no more than 10 characters.", IDC_PLAYER_NAME},
                      CheckCase{"OpponentNameTooLong", MATCH_UP_TO, "Ann", "3", "5", "Abcdefghijk",
                                "Please enter no more than 10 characters.", IDC_OPPONENT_NAME},
                      // The first check in the order of the fields wins.
                      CheckCase{"NameBeforeNumbers", MATCH_UP_TO, "Abcdefghijk", "1", "0",
                                "Abcdefghijk", "Please enter no more than 10 characters.",
                                IDC_PLAYER_NAME},
                      CheckCase{"BestOfBeforeUpTo", MATCH_UP_TO, "Ann", "1", "0", "Bob",
                                "Please enter an integer between 3 and 999.", 0}),
    [](const ::testing::TestParamInfo<CheckCase>& info) { return info.param.what; });

// Against the computer the disabled name of a second player is not asked for.
TEST_F(DialogTest, ABlankSecondPlayersNameIsLeftAloneAgainstTheComputer) {
  g_settings->opponentMode = OPP_ADVANCED;
  CMatchPlayDlg dialog;
  dialog.show();
  // Blanks around a name do not fail the check; a name fails when it has nothing but blanks.
  dialog.SetItemText(IDC_PLAYER_NAME, " Ann ");
  dialog.SetItemText(IDC_OPPONENT_NAME, "  ");
  Press(dialog.Item(IDOK));
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(dialog.result(), IDOK);
}

TEST_F(DialogTest, TheLimitsOfEachFieldAreAccepted) {
  g_settings->matchType = MATCH_UP_TO;
  g_settings->opponentMode = OPP_LOCAL;
  // The first pass uses both lower limits, 3 and 1, and the second both upper ones, 999 and 29999.
  // Each pass needs a fresh dialog because a valid start closes it.
  for (const auto& [bestOf, upTo] : {std::pair{"3", "1"}, std::pair{"999", "29999"}}) {
    CMatchPlayDlg dialog;
    dialog.show();
    // Ten letters is the longest name accepted.
    dialog.SetItemText(IDC_PLAYER_NAME, "Abcdefghij");
    dialog.SetItemText(IDC_BEST_OF_GAMES, bestOf);
    dialog.SetItemText(IDC_UP_TO_POINTS, upTo);
    Press(dialog.Item(IDOK));
    EXPECT_FALSE(dialog.isVisible()) << bestOf;
    EXPECT_EQ(dialog.result(), IDOK);
  }
  // `prompts` collects over both passes, so one look at the end covers them.
  EXPECT_TRUE(prompts.empty());
}

TEST_F(DialogTest, TypingIntoANameStopsAtTenCharactersButALongerStoredNameShowsWhole) {
  // Fourteen characters is past the typing limit of ten, but a name already stored is not cut when
  // shown.
  CopyTextField(g_settings->playerName, "Abcdefghijklmn");
  g_settings->opponentMode = OPP_LOCAL;
  CMatchPlayDlg dialog;
  dialog.show();
  EXPECT_EQ(dialog.ItemText(IDC_PLAYER_NAME), "Abcdefghijklmn");

  // The long name can be shortened but not lengthened, down to the limit.
  auto* name = dialog.ItemAs<QLineEdit>(IDC_PLAYER_NAME);
  name->setFocus();
  // The name opens fully selected, so without moving to the end and dropping the selection,
  // Backspace would delete all of it.
  name->end(false);
  QTest::keyClick(name, Qt::Key_Backspace);
  // Backspace leaves 13 characters, still over the limit of ten, so both keys are refused.
  QTest::keyClicks(name, "xy");
  EXPECT_EQ(name->text(), "Abcdefghijklm");
  name->clear();
  // From an empty field the first ten of the sixteen letters are taken and the rest refused.
  QTest::keyClicks(name, "ABCDEFGHIJKLMNOP");
  EXPECT_EQ(name->text(), "ABCDEFGHIJ");

  auto* opponent = dialog.ItemAs<QLineEdit>(IDC_OPPONENT_NAME);
  opponent->clear();
  QTest::keyClicks(opponent, "Zyxwvutsrqpo");
  EXPECT_EQ(opponent->text(), "Zyxwvutsrq");
}

// ---------------------------------------------------------------------------------------------
// Match Play: results and tallies

void SetTallies(int value) {
  // Giving all six tallies one value lets a test compare them with a vector of six equal numbers,
  // and a single one left uncleared would show.
  g_settings->playerMatches = value;
  g_settings->opponentMatches = value;
  g_settings->playerGames = value;
  g_settings->opponentGames = value;
  g_settings->playerPoints = value;
  g_settings->opponentPoints = value;
}

std::vector<int> Tallies() {
  // The six values are listed in a fixed order so that a mismatch can be read off by its position.
  const CSettings& s = *g_settings;
  return {s.playerMatches, s.opponentMatches, s.playerGames,
          s.opponentGames, s.playerPoints,    s.opponentPoints};
}

TEST_F(DialogTest, StartNewMatchReturnsTheFieldsAndClearsOnlyTheTallies) {
  SetTallies(4);
  CopyTextField(g_settings->playerName, "Ann");
  g_settings->matchType = MATCH_BEST_OF;
  g_settings->bestOf = 7;
  g_settings->upTo = 50;
  g_settings->opponentMode = OPP_ADVANCED;
  CMatchPlayDlg dialog;
  // The steps are registered before DoModal, which blocks until one of them closes the dialog.
  // They reach the controls through the outer `dialog`, so the modal widget passed in is not
  // needed.
  OnNextModal([&](QWidget*) {
    dialog.SetItemText(IDC_PLAYER_NAME, "Cleo");
    // The radio is clicked first so that the field filled in next is the enabled one; the same
    // goes for the opponent's name below.
    Press(dialog.Item(IDC_UP_TO));
    dialog.SetItemText(IDC_UP_TO_POINTS, "120");
    Press(dialog.Item(IDC_LOCAL));
    // The field is emptied first so that the typed name does not mix with a stored one.
    dialog.SetItemText(IDC_OPPONENT_NAME, "");
    QTest::keyClicks(dialog.Item(IDC_OPPONENT_NAME), "Dan");
    Press(dialog.Item(IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  // After OK the entries can be read from the dialog's public members, although its window is
  // closed.
  EXPECT_EQ(dialog.name, "Cleo");
  // The best-of number is returned too, unchanged at 7, although its field was disabled when Up To
  // was chosen.
  EXPECT_EQ(dialog.bestOf, 7u);
  EXPECT_EQ(dialog.upTo, 120u);
  EXPECT_EQ(dialog.matchType, MATCH_UP_TO);
  EXPECT_EQ(dialog.opponentMode, OPP_LOCAL);
  EXPECT_EQ(dialog.opponentName, "Dan");
  // OK clears the tallies in the global settings itself, before ApplyTo is called. A caller that
  // must keep them has to save them before running the dialog.
  EXPECT_EQ(Tallies(), std::vector<int>(6, 0));
  // The settings themselves are the caller's to change.
  EXPECT_STREQ(g_settings->playerName, "Ann");
  EXPECT_EQ(g_settings->upTo, 50);
  EXPECT_EQ(g_settings->opponentMode, OPP_ADVANCED);

  // ApplyTo is the separate step that copies the entries into the settings, the best-of number
  // included even though the match is Up To.
  dialog.ApplyTo(*g_settings);
  EXPECT_STREQ(g_settings->playerName, "Cleo");
  EXPECT_EQ(g_settings->matchType, MATCH_UP_TO);
  EXPECT_EQ(g_settings->bestOf, 7);
  EXPECT_EQ(g_settings->upTo, 120);
  EXPECT_EQ(g_settings->opponentMode, OPP_LOCAL);
  EXPECT_STREQ(g_settings->opponentName, "Dan");
}

TEST_F(DialogTest, EachOpponentRadioGivesTheModeOfItsPlaceInTheGroup) {
  const struct {
    int radio;
    int mode;
  } cases[] = {{IDC_REMOTE, OPP_REMOTE},
               {IDC_BEGINNER, OPP_BEGINNER},
               {IDC_INTERMEDIATE, OPP_INTERMEDIATE},
               {IDC_ADVANCED, OPP_ADVANCED},
               {IDC_LOCAL, OPP_LOCAL},
               {IDC_EXPERT, OPP_EXPERT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.radio);
    // Each pass starts from the beginner opponent, so the other five rows need a real change,
    // while the beginner row clicks a radio that is already checked.
    g_settings->opponentMode = OPP_BEGINNER;
    CMatchPlayDlg dialog;
    OnNextModal([&](QWidget*) {
      Press(dialog.Item(c.radio));
      EXPECT_EQ(dialog.IsItemEnabled(IDC_OPPONENT_NAME), c.radio == IDC_LOCAL);
      Press(dialog.Item(IDOK));
    });
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.opponentMode, c.mode);
  }
}

TEST_F(DialogTest, AFailedCheckThenCancelLeavesTheTallies) {
  SetTallies(3);
  g_settings->matchType = MATCH_BEST_OF;
  CMatchPlayDlg dialog;
  OnNextModal([&](QWidget*) {
    dialog.SetItemText(IDC_BEST_OF_GAMES, "2");
    Press(dialog.Item(IDOK));
    // The tallies are read while the dialog is still open, to show that a refused OK has not
    // cleared them on the way to the failed check.
    EXPECT_EQ(Tallies(), std::vector<int>(6, 3)) << "the dialog is still open";
    Press(dialog.Item(IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_EQ(prompts, std::vector<std::string>{"Please enter an integer between 3 and 999."});
  EXPECT_EQ(Tallies(), std::vector<int>(6, 3));
}

TEST_F(DialogTest, AFailedCheckThenAValidStartClearsTheTallies) {
  SetTallies(3);
  g_settings->matchType = MATCH_BEST_OF;
  CMatchPlayDlg dialog;
  OnNextModal([&](QWidget*) {
    // The refused start must leave the dialog usable: the corrected number is accepted by the
    // second OK within the same DoModal call.
    dialog.SetItemText(IDC_BEST_OF_GAMES, "2");
    Press(dialog.Item(IDOK));
    dialog.SetItemText(IDC_BEST_OF_GAMES, "5");
    Press(dialog.Item(IDOK));
  });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.bestOf, 5u);
  EXPECT_EQ(Tallies(), std::vector<int>(6, 0));
}

TEST_F(DialogTest, CancelAndEscapeLeaveTheTallies) {
  for (bool escape : {false, true}) {
    // The tallies are set again for each pass, so the second does not depend on what the first
    // left behind.
    SetTallies(2);
    CMatchPlayDlg dialog;
    OnNextModal([&](QWidget*) {
      if (escape) {
        // The key goes to the edit field, which has no use for Escape, and so passes up to the
        // dialog. Both ways out must give IDCANCEL.
        QTest::keyClick(dialog.Item(IDC_PLAYER_NAME), Qt::Key_Escape);
      } else {
        Press(dialog.Item(IDCANCEL));
      }
    });
    EXPECT_EQ(dialog.DoModal(), IDCANCEL) << escape;
    EXPECT_EQ(Tallies(), std::vector<int>(6, 2)) << escape;
  }
}

TEST_F(DialogTest, EnterInANameFieldStartsTheMatch) {
  CMatchPlayDlg dialog;
  // Return in an edit field presses the dialog's default button, which is IDOK.
  OnNextModal([&](QWidget*) { QTest::keyClick(dialog.Item(IDC_PLAYER_NAME), Qt::Key_Return); });
  EXPECT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(dialog.name, g_settings->playerName);
}

// ---------------------------------------------------------------------------------------------
// Match Play while connected

struct ConnectedCase {
  // One row gives the radio clicked, the answer to the question, and the state Match Play must
  // then show. After a cancelled question `checkedAfter` is the remote radio, since the click must
  // be undone.
  const char* what;
  int clicked;
  bool disconnect;
  const char* question;
  int checkedAfter;
  bool opponentNameEnabled;
};

class MatchPlayConnected : public DialogTest, public ::testing::WithParamInterface<ConnectedCase> {
 protected:
  CSessionShell session;  // installed over the fixture's shell
};

TEST_P(MatchPlayConnected, OpponentRadiosAskBeforeLeavingRemotePlay) {
  const ConnectedCase& c = GetParam();
  g_settings->opponentMode = OPP_REMOTE;
  // This size comes back below as the dirty rectangle, 0, 0, 300, 200: disconnecting repaints the
  // whole client area.
  g_clientSize = SIZE{300, 200};
  CMatchPlayDlg dialog;
  // The dialog learns about the session through these two hooks, which its caller sets. The tests
  // that leave them unset play the unconnected game.
  dialog.isConnected = SessionIsConnected;
  dialog.askToLeaveRemotePlay = AskToLeaveRemotePlay;
  dialog.show();

  QString question;
  QString caption;
  // Match Play is shown here, not run modally, so the first modal dialog to appear is the question
  // itself.
  OnNextModal([&](QWidget* modal) {
    auto* ask = qobject_cast<CDisconnectDlg*>(modal);
    ASSERT_NE(ask, nullptr);
    // The texts are copied out because the question is gone by the time they are checked.
    question = ask->ItemText(IDC_TEXT);
    caption = ask->windowTitle();
    Press(ask->Item(c.disconnect ? IDOK : IDCANCEL));
  });
  // This click blocks until the question has been answered, so the checks below see the settled
  // state.
  Press(dialog.Item(c.clicked));

  EXPECT_EQ(caption, "   Disconnect Remote Play");
  EXPECT_EQ(question.toStdString(), c.question);
  for (int id : kOpponentRadios) {
    EXPECT_EQ(dialog.IsChecked(id), id == c.checkedAfter) << id;
  }
  EXPECT_EQ(dialog.IsItemEnabled(IDC_OPPONENT_NAME), c.opponentNameEnabled);
  if (c.disconnect) {
    // The order matters: the disconnect message goes out before the session is closed, then the
    // chat window closes and the repaint follows.
    EXPECT_EQ(session.Take(),
              (std::vector<std::string>{"send 1", "close", "chat closed", "invalidate", "update"}));
    ASSERT_EQ(session.sent.size(), 1u);
    EXPECT_EQ(session.sent[0].type, MSG_DISCONNECT);
    EXPECT_STREQ(session.sent[0].text, "");
    EXPECT_EQ(g_dirtyRect, (RECT{0, 0, 300, 200}));
    EXPECT_FALSE(session.connected);
  } else {
    // Cancelling must leave no trace at all: nothing sent, nothing closed, nothing repainted.
    EXPECT_TRUE(session.Take().empty());
    EXPECT_TRUE(session.connected);
  }
  EXPECT_TRUE(dialog.isVisible());
}

// This question is for choosing another opponent; the plain one below is for clicking the remote
// radio that is already checked. Line breaks and blanks are compared exactly.
constexpr const char* kChanging =
    "\nYou Are Currently Connected.\n  Changing Opponents Will Disconnect You.";
constexpr const char* kPlain = "\nYou Are Currently Connected.\n  Would you like to Disconnect.";

// Disconnecting through the remote radio ends the session but leaves that radio checked, as no
// other opponent was chosen.
INSTANTIATE_TEST_SUITE_P(
    Answers, MatchPlayConnected,
    ::testing::Values(
        ConnectedCase{"AdvancedCancelled", IDC_ADVANCED, false, kChanging, IDC_REMOTE, false},
        ConnectedCase{"ExpertCancelled", IDC_EXPERT, false, kChanging, IDC_REMOTE, false},
        ConnectedCase{"ExpertDisconnects", IDC_EXPERT, true, kChanging, IDC_EXPERT, false},
        ConnectedCase{"SecondPlayerCancelled", IDC_LOCAL, false, kChanging, IDC_REMOTE, false},
        ConnectedCase{"SecondPlayerDisconnects", IDC_LOCAL, true, kChanging, IDC_LOCAL, true},
        ConnectedCase{"BeginnerDisconnects", IDC_BEGINNER, true, kChanging, IDC_BEGINNER, false},
        ConnectedCase{"RemoteCancelled", IDC_REMOTE, false, kPlain, IDC_REMOTE, false},
        ConnectedCase{"RemoteDisconnects", IDC_REMOTE, true, kPlain, IDC_REMOTE, false}),
    [](const ::testing::TestParamInfo<ConnectedCase>& info) { return info.param.what; });

TEST_F(DialogTest, ADisconnectStandsWhenMatchPlayIsThenCancelled) {
  CSessionShell session;
  g_settings->opponentMode = OPP_REMOTE;
  CMatchPlayDlg dialog;
  dialog.isConnected = SessionIsConnected;
  dialog.askToLeaveRemotePlay = AskToLeaveRemotePlay;
  OnNextModal([&](QWidget*) {
    // The inner step is registered while Match Play is the active modal dialog, yet does not catch
    // it. No timer fires until the next click opens the question and its event loop, and by then
    // the question is the active one.
    OnNextModal([](QWidget* ask) { Press(ButtonOf(ask, "Disconnect")); });
    Press(dialog.Item(IDC_ADVANCED));
    // No longer connected: a further choice asks nothing.
    Press(dialog.Item(IDC_BEGINNER));
    Press(dialog.Item(IDCANCEL));
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  // One message and one close for two radio clicks show that the second click no longer found a
  // session to end.
  EXPECT_EQ(session.Lines("send"), std::vector<std::string>{"send 1"});
  EXPECT_EQ(session.Lines("close"), std::vector<std::string>{"close"});
  // Cancelling Match Play drops its entries but does not bring the session back.
  EXPECT_FALSE(session.connected);
}

// ---------------------------------------------------------------------------------------------
// Score card

class ScoreCardTest : public DialogTest {
 protected:
  ScoreCardTest() {
    CopyTextField(g_settings->playerName, "Ann");
    CopyTextField(g_settings->opponentName, "Bob");
    // The board starts empty, eight rows of eight dots. Tests then set its counts and `gameOver`
    // directly, without playing a game.
    board = &Live(BoardFromPicture(std::vector<std::string>(8, "........")));
  }

  CBoard* board = nullptr;
};

TEST_F(ScoreCardTest, ShowsTheNamesAndTalliesEachWithItsBlanks) {
  g_settings->playerMatches = 1;
  g_settings->playerGames = 2;
  g_settings->playerPoints = 37;
  g_settings->opponentMatches = 0;
  g_settings->opponentGames = 1;
  g_settings->opponentPoints = 28;
  CScoreCardDlg dialog;
  // The line is shown as given, not worked out from the tallies: it says 27 while the opponent's
  // points are 28.
  dialog.resultLine = "Ann Wins The Game 37 To 27";
  dialog.show();
  EXPECT_EQ(dialog.windowTitle(), "   Score Card");
  EXPECT_EQ(dialog.ItemAs<QGroupBox>(IDC_PLAYER_BOX)->title(), " Ann ");
  EXPECT_EQ(dialog.ItemAs<QGroupBox>(IDC_OPPONENT_BOX)->title(), " Bob ");
  const std::vector<std::pair<int, const char*>> fields = {
      {IDC_PLAYER_MATCHES, "1 "},   {IDC_PLAYER_GAMES, "2 "},   {IDC_PLAYER_POINTS, "37 "},
      {IDC_OPPONENT_MATCHES, "0 "}, {IDC_OPPONENT_GAMES, "1 "}, {IDC_OPPONENT_POINTS, "28 "}};
  for (const auto& [id, text] : fields) {
    EXPECT_EQ(dialog.ItemText(id), text) << id;
  }
  EXPECT_EQ(dialog.ItemText(IDC_TEXT), "Ann Wins The Game 37 To 27");
  // No sound hook is set on this card, so opening it must not record a wave.
  EXPECT_TRUE(shell.Lines("wave").empty());
}

// A name's '&' is no shortcut key's mark on the card, and what is read out is the name.
TEST_F(ScoreCardTest, NamesShowAsTyped) {
  CopyTextField(g_settings->playerName, "Tom & Jo");
  // The percent signs would be altered if the name passed through QString's placeholder
  // substitution, and the doubled '&' if it were taken as an escaped one.
  CopyTextField(g_settings->opponentName, "%1 &&%2");
  CScoreCardDlg dialog;
  dialog.resultLine = "%1 &&%2 Wins Game";
  dialog.show();
  for (const auto& [id, name] :
       {std::pair{IDC_PLAYER_BOX, " Tom & Jo "}, std::pair{IDC_OPPONENT_BOX, " %1 &&%2 "}}) {
    // The accessible name is compared instead of the title, because the title may need extra '&'
    // characters to display a plain one.
    QAccessibleInterface* box = QAccessible::queryAccessibleInterface(dialog.Item(id));
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(QAccessible::Name), name);
  }
  EXPECT_EQ(dialog.ItemText(IDC_TEXT), "%1 &&%2 Wins Game");
}

TEST_F(ScoreCardTest, TheScoreCardCommandShowsBothNamesAsTheResultLine) {
  EXPECT_EQ(ScoreCardToggleLine(), "Ann - vs. - Bob");

  QString shown;
  QWidget* owner = nullptr;
  QWidget frame;
  OnNextModal([&](QWidget* modal) {
    auto* card = qobject_cast<CScoreCardDlg*>(modal);
    ASSERT_NE(card, nullptr);
    shown = card->ItemText(IDC_TEXT);
    owner = card->parentWidget();
    Press(ButtonOf(card, "OK"));
  });
  // The temporary string lives until this whole statement ends, which is after the modal card has
  // closed, so the pointer stays valid throughout.
  ShowScoreCardDialog(&frame, ScoreCardToggleLine().c_str());
  EXPECT_EQ(shown, "Ann - vs. - Bob");
  EXPECT_EQ(owner, &frame);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

struct SoundCase {
  // The two counts and the opponent's mode choose the wave; `gameOver` and `soundOn` decide
  // whether there is one.
  const char* what;
  int opponentMode;
  bool gameOver;
  int player;
  int opponent;
  bool soundOn;
  const char* wave;  // null: no sound
};

class ScoreCardSound : public ScoreCardTest, public ::testing::WithParamInterface<SoundCase> {};

TEST_P(ScoreCardSound, PlaysTheEndOfGameSoundWithoutWaiting) {
  const SoundCase& c = GetParam();
  g_settings->opponentMode = c.opponentMode;
  g_settings->soundOn = c.soundOn ? 1 : 0;
  board->gameOver = c.gameOver;
  board->playerCount = c.player;
  board->opponentCount = c.opponent;
  const std::vector<std::string> expected =
      c.wave ? std::vector<std::string>{std::string("wave ") + c.wave} : std::vector<std::string>{};
  // Every opening decides again.
  for (int opening = 0; opening < 2; ++opening) {
    CScoreCardDlg dialog;
    // The card hands over just the wave's name; how it is played is left to the caller's hook.
    dialog.playSound = [](const char* sound) { PlayWave(sound, false); };
    dialog.show();
    // Take also empties the record, so the second opening is compared with its own sound alone.
    EXPECT_EQ(shell.Take(), expected) << opening;
  }
}

// The same 30 to 34 loses against the computer or a remote player but wins in a local game, where
// either player's victory is a win for someone at this screen. Equal counts give the draw sound in
// both.
INSTANTIATE_TEST_SUITE_P(
    Endings, ScoreCardSound,
    ::testing::Values(SoundCase{"ComputerWins", OPP_BEGINNER, true, 30, 34, true, "Lose.Wav"},
                      SoundCase{"PlayerWins", OPP_ADVANCED, true, 34, 30, true, "Win.Wav"},
                      SoundCase{"ComputerDraw", OPP_INTERMEDIATE, true, 32, 32, true, "Draw.Wav"},
                      SoundCase{"ExpertWins", OPP_EXPERT, true, 30, 34, true, "Lose.Wav"},
                      SoundCase{"RemoteLoss", OPP_REMOTE, true, 10, 20, true, "Lose.Wav"},
                      SoundCase{"LocalFirstWins", OPP_LOCAL, true, 34, 30, true, "Win.Wav"},
                      SoundCase{"LocalSecondWins", OPP_LOCAL, true, 30, 34, true, "Win.Wav"},
                      SoundCase{"LocalDraw", OPP_LOCAL, true, 32, 32, true, "Draw.Wav"},
                      SoundCase{"NotOver", OPP_BEGINNER, false, 30, 34, true, nullptr},
                      SoundCase{"NotOverLocal", OPP_LOCAL, false, 32, 32, true, nullptr},
                      SoundCase{"SoundOff", OPP_BEGINNER, true, 30, 34, false, nullptr}),
    [](const ::testing::TestParamInfo<SoundCase>& info) { return info.param.what; });

// ---------------------------------------------------------------------------------------------
// About and Disconnect Remote Play

TEST_F(DialogTest, AboutShowsTheProgramAndClosesWithOk) {
  CAboutDlg about;
  OnNextModal([&](QWidget*) {
    EXPECT_EQ(about.windowTitle(), "   About Vantorel");
    const auto labels = about.findChildren<QLabel*>();
    const bool named = std::any_of(labels.begin(), labels.end(),
                                   [](QLabel* label) { return label->text() == "Vantorel"; });
    EXPECT_TRUE(named);
    // The version is compared by its prefix alone, so a new number does not break the test.
    EXPECT_TRUE(about.ItemText(IDC_ABOUT_VERSION).startsWith("Version "));
    Press(about.Item(IDOK));
  });
  EXPECT_EQ(about.DoModal(), IDOK);
}

TEST_F(DialogTest, DisconnectAsksTheChosenQuestionAndEndsByItsButtons) {
  // The two questions and two buttons are tried in all four combinations, since the text must not
  // affect which result a button gives.
  for (bool plain : {true, false}) {
    for (int button : {IDOK, IDCANCEL}) {
      CDisconnectDlg ask;
      ask.plainQuestion = plain;
      QString question;
      OnNextModal([&](QWidget*) {
        question = ask.ItemText(IDC_TEXT);
        // The focus starts on the Disconnect button.
        EXPECT_EQ(ask.focusWidget(), ask.Item(IDOK));
        Press(ask.Item(button));
      });
      EXPECT_EQ(ask.DoModal(), button);
      EXPECT_EQ(question.toStdString(), plain ? kPlain : kChanging);
      // The dialog object outlives its modal run, so its items can still be read here.
      EXPECT_EQ(ask.ItemText(IDOK), "Disconnect");
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Prompts without a hook

TEST_F(DialogTest, APromptIsAWarningBoxAndThenTheFieldHasTheFocus) {
  // Without the hook the prompt takes its ordinary path and opens a real message box, which
  // OnNextModal then has to answer.
  SetPromptHook({});
  g_settings->matchType = MATCH_BEST_OF;
  CMatchPlayDlg dialog;
  dialog.show();
  dialog.activateWindow();
  dialog.SetItemText(IDC_BEST_OF_GAMES, "1");
  QString text;
  OnNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    text = box->text();
    EXPECT_EQ(box->icon(), QMessageBox::Warning);
    box->button(QMessageBox::Ok)->click();
  });
  // The click on OK returns after the box has been closed, so the focus can be checked at once.
  Press(dialog.Item(IDOK));
  EXPECT_EQ(text, "Please enter an integer between 3 and 999.");
  EXPECT_TRUE(dialog.isVisible());
  EXPECT_EQ(dialog.focusWidget(), dialog.Item(IDC_BEST_OF_GAMES));
  // The rejected number is selected, so the next digits typed replace it.
  EXPECT_EQ(dialog.ItemAs<QLineEdit>(IDC_BEST_OF_GAMES)->selectedText(), "1");
}

}  // namespace

int main(int argc, char** argv) {
  // Qt picks its platform plugin when QApplication is constructed, so the default has to be set
  // before that. A value already in the environment is kept, which lets the dialogs be watched on
  // a real screen.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  // QApplication is created first and removes the arguments it knows, leaving the rest to
  // GoogleTest. It stays alive until every test has run, as widgets cannot exist without it.
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
