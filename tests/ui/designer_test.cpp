// SPDX-License-Identifier: MIT
// The Board Designer: what it shows of g_style and the settings, and what each control writes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "app/vantoreldoc.h"
#include "app/vantorelview.h"
#include "platform/windows/colorchooser.h"
#include "platform/windows/dialogtemplate.h"
#include "platform/windows/filedialogs.h"
#include "platform/windows/resources.h"
#include "presentation/designerdlg.h"
#include "presentation/renderer.h"
#include "presentation/texture.h"
#include "records/boardstyle.h"
#include "records/settings.h"
#include "res/dialogs.h"
#include "session/globals.h"
#include "support/file_size_limit.h"
#include "support/recording_shell.h"

namespace {

// One style entry and the controls that edit it, as the loops over kPairings use it: a click on
// buttonId opens the colour chooser, closing the popup of listId applies a material, and both
// write g_style->entries[kind].
struct Pairing {
  int buttonId;
  int listId;  // 0: the entry has no material list
  int kind;
  // The number of "status" lines the shell must record for a colour change: one when true, none
  // when false. Only the two piece rows have it set, and those are also the rows without a
  // material list.
  bool refreshesStatus;
};

// Typed from the Board Designer's description, numbers and all, rather than taken from the
// dialog's own tables or the resource header, so that a wrong row there shows.
const Pairing kPairings[] = {
    {1047, 0, STYLE_PLAYER_PIECE, true},       {1003, 1001, STYLE_PLAYER_SQUARE, false},
    {1048, 0, STYLE_OPPONENT_PIECE, true},     {1004, 1005, STYLE_OPPONENT_SQUARE, false},
    {1008, 1009, STYLE_EMPTY_SQUARE, false},   {1013, 1016, STYLE_POST_SQUARE, false},
    {1028, 1030, STYLE_AVAILABLE_MOVE, false}, {1032, 1033, STYLE_EVENTUAL_MOVE, false},
};

// What the user sees of each control of the dialog.
enum class EShown {
  // Picks the branch that checks a control in ControlsAreThoseOfTheDescription. The three button
  // kinds share one branch and differ there only in whether the button must be the default one.
  FRAME,
  ICON,
  COLOR_BUTTON,
  MATERIAL_LIST,
  RADIO,
  SLIDER,
  BUTTON,
  DEFAULT_BUTTON
};

// One expected control. The rectangle is turned into pixels by the dialog's own units before it is
// compared, so the rows hold for whatever font the dialog uses. For a material list, h is only an
// upper bound, since it includes the opened list.
struct DesignerControl {
  int id;  // -1: a control that is never looked up; an icon's text is its picture's number
  EShown kind;
  // Compared after the Alt key mark '&' is taken out of the control's text. The spaces around the
  // frame titles are part of the comparison.
  const char* text;
  int x, y, w, h;  // dialog units
};

// The dialog's controls as its description lists them, typed in by hand.
const DesignerControl kDesignerControls[] = {
    {-1, EShown::FRAME, " Pieces  ", 5, 5, 195, 160},
    {-1, EShown::ICON, "140", 15, 20, 20, 20},
    {1047, EShown::COLOR_BUTTON, "Solor Color", 50, 24, 50, 18},
    {-1, EShown::FRAME, " Player Squares ", 15, 50, 85, 65},
    {1003, EShown::COLOR_BUTTON, "Solor Color", 19, 63, 75, 18},
    {1001, EShown::MATERIAL_LIST, "", 19, 87, 75, 80},
    {1019, EShown::RADIO, "Round", 15, 120, 40, 15},
    {1020, EShown::RADIO, "Cube", 60, 120, 40, 15},
    {1021, EShown::RADIO, "Hide", 35, 140, 40, 15},
    {-1, EShown::ICON, "139", 105, 20, 20, 20},
    {1048, EShown::COLOR_BUTTON, "Solor Color", 140, 24, 50, 18},
    {-1, EShown::FRAME, " Opponent Squares ", 105, 50, 85, 65},
    {1004, EShown::COLOR_BUTTON, "Solor Color", 109, 63, 75, 18},
    {1005, EShown::MATERIAL_LIST, "", 109, 87, 75, 80},
    {1022, EShown::RADIO, "Round", 105, 120, 40, 15},
    {1023, EShown::RADIO, "Cube", 150, 120, 40, 15},
    {1024, EShown::RADIO, "Hide", 125, 140, 40, 15},
    {-1, EShown::FRAME, " Board Size ", 205, 5, 175, 55},
    {1010, EShown::SLIDER, "", 210, 20, 160, 30},
    {-1, EShown::FRAME, " Empty Squares  ", 205, 65, 85, 65},
    {1008, EShown::COLOR_BUTTON, "Solor Color", 209, 78, 75, 18},
    {1009, EShown::MATERIAL_LIST, "", 209, 102, 75, 80},
    {-1, EShown::FRAME, " Post Squares ", 295, 65, 85, 65},
    {1013, EShown::COLOR_BUTTON, "Solor Color", 299, 79, 75, 18},
    {1016, EShown::MATERIAL_LIST, "", 299, 103, 75, 80},
    {-1, EShown::FRAME, " Available Moves ", 205, 135, 85, 65},
    {1028, EShown::COLOR_BUTTON, "Solor Color", 209, 148, 75, 18},
    {1030, EShown::MATERIAL_LIST, "", 209, 172, 75, 80},
    {-1, EShown::FRAME, " Eventual Move ", 295, 135, 85, 65},
    {1032, EShown::COLOR_BUTTON, "Solor Color", 299, 148, 75, 18},
    {1033, EShown::MATERIAL_LIST, "", 299, 172, 75, 80},
    {1, EShown::DEFAULT_BUTTON, "Done", 30, 170, 50, 25},
    {1006, EShown::BUTTON, "Open", 99, 170, 45, 25},
    {1007, EShown::BUTTON, "Save", 149, 170, 45, 25},
};

// Counts whole lines that equal `line`, with 0 when there is none. The result is an int so that it
// compares with plain literals without a sign mismatch.
int Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

// Takes the whole style as the bytes GetBytes writes, so one == covers everything in the block.
// GetBytes receives only a pointer, so the buffer must already have BLOCK_SIZE bytes.
std::vector<uint8_t> BlockOf(const CBoardStyle& style) {
  std::vector<uint8_t> bytes(CStyleBlock::BLOCK_SIZE);
  style.GetBytes(bytes.data());
  return bytes;
}

// Gives each test its own folder, document and view, plus a dialog once Open is called. Tests set
// up g_style and g_settings first, then open the dialog, act through Click and the Answer
// functions, and read the results from the two globals, `shell` and `prompts`.
class DesignerTest : public ::testing::Test {
 protected:
  // The process id and the test's name are both in the folder name, so tests running at the same
  // time in separate processes do not touch each other's files.
  DesignerTest()
      : dir(std::filesystem::temp_directory_path() /
            ("vantorel-designer-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(dir);
    // Messages are collected instead of shown.
    SetPromptHook([this](const QString& prompt) { prompts.push_back(prompt.toStdString()); });
    document = std::make_unique<CVantorelDoc>((dir / "Qorb.ini").string());
    // Set before the view exists, so the view is built and initialised with music already off.
    g_settings->musicOn = 0;
    view = std::make_unique<CVantorelView>();
    view->resize(300, 300);
    view->OnInitialUpdate();
  }
  // The hook goes first because it captures `this`. The dialog was built on the view, so it must
  // go before the view, and the folder is removed last. The error_code overload keeps a failed
  // removal from throwing out of the destructor.
  ~DesignerTest() override {
    SetPromptHook({});
    dialog.reset();
    view.reset();
    document.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
  }

  // Opens the dialog as the view does: the shape fields from g_style.
  CBoardDesignerDlg& Open() {
    // A second call replaces the dialog, so a reference returned by an earlier Open is no longer
    // valid. The looping tests therefore take a new one on each pass.
    dialog = std::make_unique<CBoardDesignerDlg>(view.get());
    // Connected by hand, as the fixture creates the dialog itself. The tests that expect
    // g_renderer to change after an edit rely on this connection.
    QObject::connect(dialog.get(), &CBoardDesignerDlg::LookChanged, view.get(),
                     &CVantorelView::RecreateRenderer);
    // Copied before the dialog is shown, so a test that wants certain shapes selected must put
    // them into g_style before it calls Open.
    dialog->playerShapeChoice = g_style->playerShape;
    dialog->opponentShapeChoice = g_style->opponentShape;
    dialog->show();
    // Drops whatever opening the dialog recorded, so the next Take returns only the effects of the
    // test's own actions.
    shell.Take();
    return *dialog;
  }

  // Does not return until the click has been handled. For a button that opens a modal chooser this
  // means after the chooser has closed, so the answer must be queued before the click.
  void Click(int id) { QTest::mouseClick(dialog->Item(id), Qt::LeftButton); }

  // Answers the next file chooser with this path, or cancels it with an empty one.
  void AnswerFileChooser(const std::filesystem::path& path, QString* title = nullptr) {
    // The timer fires in the chooser's own event loop, which is why this is called before the
    // click. The path is captured by value because this function has returned by then; `title`
    // must point to something that is still alive at that time.
    QTimer::singleShot(0, [path, title] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      // A failed ASSERT here leaves only this lambda. The failure is recorded, but the test body
      // carries on.
      ASSERT_NE(chooser, nullptr);
      if (title) {
        *title = chooser->windowTitle();
      }
      if (path.empty()) {
        static_cast<QDialog*>(chooser)->reject();
        return;
      }
      chooser->selectFile(QString::fromStdString(path.string()));
      // A file that is there is replaced: the chooser's question is answered Yes.
      QTimer::singleShot(0, [] {
        // Queued before accept(), which does not return while the question is open. If the file
        // does not exist there is no message box, the cast gives null and nothing is clicked.
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
          box->button(QMessageBox::Yes)->click();
        }
      });
      // accept() is protected in QFileDialog but public in QDialog, hence the cast; the virtual
      // call still runs the file dialog's version.
      static_cast<QDialog*>(chooser)->accept();
    });
  }

  // Answers the next colour chooser: `answer` runs on it, then it is accepted (or cancelled).
  void AnswerColorChooser(std::function<void(QColorDialog&)> answer, bool accept = true) {
    // Works like AnswerFileChooser: queue it first, then click. `answer` is copied into the
    // timer's lambda, but anything it captures by reference must live until the click returns.
    QTimer::singleShot(0, [answer, accept] {
      auto* chooser = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      answer(*chooser);
      if (accept) {
        chooser->accept();
      } else {
        chooser->reject();
      }
    });
  }

  std::filesystem::path dir;
  std::vector<std::string> prompts;
  // Declared ahead of the document, view and dialog, so it is constructed before them and outlives
  // them.
  CRecordingShell shell;
  std::unique_ptr<CVantorelDoc> document;
  std::unique_ptr<CVantorelView> view;
  std::unique_ptr<CBoardDesignerDlg> dialog;
};

// Fills the record with a mix of materials, a colour and shapes before opening, then checks that
// each control shows its part of it.
TEST_F(DesignerTest, OpensWithTheLookShapesAndBoardSizeOfTheRecord) {
  g_style->SetMaterial(STYLE_EMPTY_SQUARE, 5);
  g_style->SetMaterial(STYLE_PLAYER_SQUARE, 17);
  g_style->SetColor(STYLE_POST_SQUARE, 0x123456);
  g_style->playerShape = SHAPE_HIDE;
  g_style->opponentShape = SHAPE_ROUND;
  g_settings->boardSize = 12;
  CBoardDesignerDlg& d = Open();

  EXPECT_EQ(d.windowTitle(), "   Board Designer");
  for (const Pairing& p : kPairings) {
    if (p.listId == 0) {
      continue;
    }
    SCOPED_TRACE(p.listId);
    CMaterialList* list = d.MaterialList(p.listId);
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->count(), MATERIAL_COUNT);
    // The last item carries its own index as data, so a list position can be used directly as a
    // material number.
    EXPECT_EQ(list->itemData(MATERIAL_COUNT - 1).toInt(), MATERIAL_COUNT - 1);
    const int32_t material = g_style->entries[p.kind].material;
    EXPECT_EQ(list->currentIndex(), material);  // -1 (no selection) for a colour
  }
  EXPECT_EQ(d.MaterialList(IDC_POST_SQUARE_LIST)->currentIndex(), -1);
  EXPECT_EQ(d.MaterialList(IDC_EMPTY_SQUARE_LIST)->currentIndex(), 5);
  EXPECT_TRUE(d.IsChecked(IDC_PLAYER_HIDE));
  EXPECT_FALSE(d.IsChecked(IDC_PLAYER_ROUND));
  EXPECT_TRUE(d.IsChecked(IDC_OPPONENT_ROUND));
  EXPECT_EQ(d.SizeSlider()->minimum(), 1);
  EXPECT_EQ(d.SizeSlider()->maximum(), 13);
  // Size 12 is the third of the even sizes that start at 8: 8, 10, 12.
  EXPECT_EQ(d.SizeSlider()->value(), 3);
}

// Within the range, position p stands for size 2 * p + 6, so 1 gives 8, 7 gives 20 and 13 gives
// 32.
TEST_F(DesignerTest, SliderPositionsStandForTheEvenSizesEightToThirtyTwo) {
  const struct {
    int32_t size;
    // Sizes that have no position, whether odd, too small or too large, all land on 13. Size 9 is
    // not rounded to a neighbour.
    int position;
  } kSizes[] = {{8, 1}, {10, 2}, {20, 7}, {30, 12}, {32, 13}, {7, 13}, {9, 13}, {34, 13}, {0, 13}};
  for (const auto& c : kSizes) {
    EXPECT_EQ(CBoardDesignerDlg::SliderPositionOfSize(c.size), c.position) << c.size;
  }
  const struct {
    int position;
    // Positions just outside the slider, 0 and 14, give the largest size in the same way.
    int32_t size;
  } kPositions[] = {{1, 8}, {2, 10}, {12, 30}, {13, 32}, {0, 32}, {14, 32}};
  for (const auto& c : kPositions) {
    EXPECT_EQ(CBoardDesignerDlg::SizeOfSliderPosition(c.position), c.size) << c.position;
  }
}

TEST_F(DesignerTest, DoneWritesTheBoardSizeAndEscapeKeepsIt) {
  g_settings->boardSize = 8;
  CBoardDesignerDlg& d = Open();
  d.hide();
  // Queued before DoModal, which blocks until the dialog closes. Escape comes after the slider has
  // moved to 13, so a size written while dragging would show up as 32 instead of 8.
  QTimer::singleShot(0, [&d] {
    d.SizeSlider()->setValue(13);
    QTest::keyClick(&d, Qt::Key_Escape);
  });
  EXPECT_EQ(d.DoModal(), IDCANCEL);
  EXPECT_EQ(g_settings->boardSize, 8);

  QTimer::singleShot(0, [&d] {
    d.SizeSlider()->setValue(5);
    QTest::mouseClick(d.Item(IDOK), Qt::LeftButton);
  });
  EXPECT_EQ(d.DoModal(), IDOK);
  // Position 5 is 2 * 5 + 6 = 16.
  EXPECT_EQ(g_settings->boardSize, 16);
}

// Runs the colour chooser once for each style entry. Where the entry can hold a material it starts
// with one, so the chosen colour has something to replace.
TEST_F(DesignerTest, AChosenColourReplacesColourOrMaterialAndKeepsTheCustomColours) {
  for (const Pairing& p : kPairings) {
    SCOPED_TRACE(p.buttonId);
    if (p.listId != 0) {
      g_style->SetMaterial(p.kind, 3);
    }
    g_style->entries[p.kind].customColors[2] = 0x00AA00;
    CBoardDesignerDlg& d = Open();
    const CBoardRenderer* before = g_renderer;

    QColor seenSlot;
    AnswerColorChooser([&seenSlot](QColorDialog& chooser) {
      // The custom colours are static in QColorDialog, so they are read while the chooser is open,
      // to see what the dialog loaded from this entry. Slot 4 is then changed to see that edits
      // are stored back.
      seenSlot = QColorDialog::customColor(2);
      QColorDialog::setCustomColor(4, QColor(0x01, 0x02, 0x03));
      chooser.setCurrentColor(QColor(0x12, 0x34, 0x56));
    });
    Click(p.buttonId);

    EXPECT_EQ(seenSlot, QColor(0x00, 0xAA, 0x00));
    const StyleEntry& entry = g_style->entries[p.kind];
    // Entries keep red in the lowest byte: red 0x12, green 0x34 and blue 0x56 become 0x563412. The
    // custom colour 1, 2, 3 becomes 0x030201 in the same way.
    EXPECT_EQ(entry.color, 0x563412u);
    EXPECT_EQ(entry.material, MATERIAL_NONE);
    EXPECT_EQ(entry.customColors[4], 0x030201u);
    EXPECT_NE(g_renderer, before);
    if (p.listId != 0) {
      EXPECT_EQ(d.MaterialList(p.listId)->currentIndex(), -1);  // the button's repaint clears it
    }
    const std::vector<std::string> effects = shell.Take();
    // One chosen colour gives two "update" lines for every entry; only the pieces add a "status"
    // line.
    EXPECT_EQ(Count(effects, "update"), 2);
    EXPECT_EQ(Count(effects, "status"), p.refreshesStatus ? 1 : 0);
  }
}

TEST_F(DesignerTest, ACancelledColourChooserChangesNothing) {
  g_style->SetMaterial(STYLE_EMPTY_SQUARE, 9);
  const std::vector<uint8_t> before = BlockOf(*g_style);
  Open();
  const CBoardRenderer* renderer = g_renderer;
  // Red is selected before the chooser is cancelled, so the test shows that a pending choice is
  // dropped, not merely that nothing was picked.
  AnswerColorChooser([](QColorDialog& chooser) { chooser.setCurrentColor(Qt::red); }, false);
  Click(IDC_EMPTY_SQUARE_COLOR);
  EXPECT_EQ(BlockOf(*g_style), before);
  EXPECT_EQ(g_renderer, renderer);
  EXPECT_EQ(dialog->MaterialList(IDC_EMPTY_SQUARE_LIST)->currentIndex(), 9);
  EXPECT_TRUE(shell.Take().empty());
}

// Goes through three closings of the same list: with nothing selected, with a new selection, and
// with the old selection untouched.
TEST_F(DesignerTest, ClosingAMaterialListAppliesItsSelection) {
  g_style->SetColor(STYLE_AVAILABLE_MOVE, 0x0000FF);
  CBoardDesignerDlg& d = Open();
  CMaterialList* list = d.MaterialList(IDC_AVAILABLE_MOVE_LIST);

  // Opened and closed with no selection: nothing happens.
  const CBoardRenderer* renderer = g_renderer;
  list->showPopup();
  list->hidePopup();
  // Lets anything the closing has queued run before the checks. Without it the "nothing happens"
  // checks could pass too early.
  QApplication::processEvents();
  EXPECT_EQ(g_style->entries[STYLE_AVAILABLE_MOVE].color, 0x0000FFu);
  EXPECT_EQ(g_renderer, renderer);
  EXPECT_TRUE(shell.Take().empty());

  list->showPopup();
  list->setCurrentIndex(7);
  list->hidePopup();
  QApplication::processEvents();
  EXPECT_EQ(g_style->entries[STYLE_AVAILABLE_MOVE].material, 7);
  // Choosing a material also overwrites the colour with the MATERIAL_COLOR marker, so the earlier
  // 0x0000FF is gone from the entry.
  EXPECT_EQ(g_style->entries[STYLE_AVAILABLE_MOVE].color, MATERIAL_COLOR);
  EXPECT_NE(g_renderer, renderer);
  std::vector<std::string> effects = shell.Take();
  EXPECT_EQ(Count(effects, "update"), 2);
  EXPECT_EQ(Count(effects, "status"), 0);

  // Closing again without a new choice applies the selection once more.
  g_style->entries[STYLE_AVAILABLE_MOVE].material = 2;
  // The record now says 2 while the list still stands at 7. Getting 7 back shows that closing
  // applies the selection even when the index has not changed.
  list->showPopup();
  list->hidePopup();
  QApplication::processEvents();
  EXPECT_EQ(g_style->entries[STYLE_AVAILABLE_MOVE].material, 7);
  EXPECT_EQ(Count(shell.Take(), "update"), 2);
}

TEST_F(DesignerTest, ShapeButtonsWriteTheShapesWithoutANewRenderer) {
  g_style->playerShape = SHAPE_ROUND;
  g_style->opponentShape = SHAPE_CUBE;
  Open();
  const CBoardRenderer* renderer = g_renderer;
  // Each row holds both shapes as they must be after its click, building on the rows before it, so
  // the order matters. The start is round for the player and cube for the opponent.
  const struct {
    int id;
    int32_t player;
    int32_t opponent;
  } kClicks[] = {{IDC_PLAYER_CUBE, SHAPE_CUBE, SHAPE_CUBE},
                 {IDC_PLAYER_HIDE, SHAPE_HIDE, SHAPE_CUBE},
                 {IDC_OPPONENT_HIDE, SHAPE_HIDE, SHAPE_HIDE},
                 {IDC_OPPONENT_ROUND, SHAPE_HIDE, SHAPE_ROUND},
                 {IDC_PLAYER_ROUND, SHAPE_ROUND, SHAPE_ROUND}};
  for (const auto& c : kClicks) {
    SCOPED_TRACE(c.id);
    Click(c.id);
    EXPECT_EQ(g_style->playerShape, c.player);
    EXPECT_EQ(g_style->opponentShape, c.opponent);
    const std::vector<std::string> effects = shell.Take();
    EXPECT_EQ(Count(effects, "update"), 2);
    EXPECT_EQ(Count(effects, "status"), 0);
  }
  // Checked once after all five clicks: shapes cause two updates each but keep the same renderer.
  EXPECT_EQ(g_renderer, renderer);
}

TEST_F(DesignerTest, SaveThenOpenRestoresTheWholeDesignButNotTheBoardSize) {
  g_style->SetMaterial(STYLE_PLAYER_SQUARE, 11);
  g_style->SetColor(STYLE_EMPTY_SQUARE, 0x102030);
  g_style->playerShape = SHAPE_HIDE;
  g_style->opponentShape = SHAPE_ROUND;
  for (int k = 0; k < STYLE_ENTRY_COUNT; ++k) {
    for (int i = 0; i < CUSTOM_COLOR_COUNT; ++i) {
      // Gives every slot of every entry a different value, so a slot saved or loaded in the wrong
      // place changes the block. Entry 2, slot 5 gets 0x020507.
      g_style->entries[k].customColors[i] = static_cast<uint32_t>(k * 0x10000 + i * 0x100 + 7);
    }
  }
  const std::vector<uint8_t> saved = BlockOf(*g_style);
  g_settings->boardSize = 14;
  CBoardDesignerDlg& d = Open();

  QString title;
  AnswerFileChooser(dir / "design", &title);  // the default extension is added
  Click(IDC_DESIGN_SAVE);
  EXPECT_EQ(title, "Save Board Design");
  ASSERT_EQ(std::filesystem::file_size(dir / "design.Brd"), CStyleBlock::BLOCK_SIZE);
  EXPECT_TRUE(shell.Take().empty());

  g_style->SetDefaults();
  // The saved value of this slot ends in 07 and so cannot be 0. At least one custom colour
  // therefore differs before the file is opened, and loading has to bring it back.
  g_style->entries[STYLE_EVENTUAL_MOVE].customColors[15] = 0;
  ASSERT_NE(BlockOf(*g_style), saved);
  const CBoardRenderer* renderer = g_renderer;
  AnswerFileChooser(dir / "design.Brd", &title);
  Click(IDC_DESIGN_OPEN);
  EXPECT_EQ(title, "Open Board Design");
  EXPECT_EQ(BlockOf(*g_style), saved);
  EXPECT_NE(g_renderer, renderer);
  EXPECT_EQ(d.MaterialList(IDC_PLAYER_SQUARE_LIST)->currentIndex(), 11);
  EXPECT_EQ(d.MaterialList(IDC_EMPTY_SQUARE_LIST)->currentIndex(), -1);
  EXPECT_TRUE(d.IsChecked(IDC_PLAYER_HIDE));
  EXPECT_TRUE(d.IsChecked(IDC_OPPONENT_ROUND));
  EXPECT_FALSE(d.IsChecked(IDC_OPPONENT_CUBE));
  EXPECT_EQ(Count(shell.Take(), "status"), 1);
  // The board size belongs to the settings and is not part of the design file, so opening a design
  // leaves it at 14.
  EXPECT_EQ(g_settings->boardSize, 14);
}

TEST_F(DesignerTest, OpeningAShortFileOrCancellingChangesNothing) {
  const std::filesystem::path shortFile = dir / "short.Brd";
  {
    // The inner block closes the stream, so all the bytes are on disk before the dialog reads the
    // file. It is a single byte short of a full block.
    std::ofstream out(shortFile, std::ios::binary);
    const std::vector<char> bytes(CStyleBlock::BLOCK_SIZE - 1, 0x22);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  g_style->SetMaterial(STYLE_POST_SQUARE, 4);
  const std::vector<uint8_t> before = BlockOf(*g_style);
  CBoardDesignerDlg& d = Open();

  // An empty path makes the helper cancel the chooser. Unlike the short file below, this gives
  // neither a message nor a status refresh.
  AnswerFileChooser(std::filesystem::path());
  Click(IDC_DESIGN_OPEN);
  EXPECT_TRUE(shell.Take().empty());

  EXPECT_TRUE(prompts.empty()) << "a cancelled chooser says nothing";

  AnswerFileChooser(shortFile);
  Click(IDC_DESIGN_OPEN);
  EXPECT_EQ(BlockOf(*g_style), before);
  EXPECT_EQ(d.MaterialList(IDC_POST_SQUARE_LIST)->currentIndex(), 4);
  EXPECT_EQ(Count(shell.Take(), "status"), 1);  // the look is shown again all the same
  // Comparing the whole list also checks that there was exactly one message, and that it names the
  // file.
  EXPECT_EQ(prompts, std::vector<std::string>{"The board design could not be opened.\n\n" +
                                              shortFile.string() + ": not a board design file"});
}

TEST_F(DesignerTest, AFailedSaveSaysWhyInOneMessageAndChangesNothing) {
  const std::filesystem::path file = dir / "look.Brd";
  {
    // Three bytes of old content. The size check after the failed save relies on them to tell an
    // untouched file from a truncated or half-written one.
    std::ofstream out(file, std::ios::binary);
    out << "old";
  }
  g_style->SetMaterial(STYLE_POST_SQUARE, 4);
  const std::vector<uint8_t> before = BlockOf(*g_style);
  Open();
  {
    // The disk is full: files of this process may not grow beyond 100 bytes.
    FileSizeLimit full(100);
    AnswerFileChooser(file);
    Click(IDC_DESIGN_SAVE);
  }
  EXPECT_EQ(prompts, std::vector<std::string>{"The board design could not be saved.\n\n" +
                                              file.string() + ": disk full"});
  EXPECT_EQ(std::filesystem::file_size(file), 3u) << "the old file stays whole";
  EXPECT_EQ(BlockOf(*g_style), before);
  EXPECT_TRUE(dialog->isVisible());
  // Only look.Brd may be in the folder at this point; a temporary file left behind by the failed
  // save would make the count 2.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << "no temporary file is left";

  // A save that works says nothing.
  prompts.clear();
  // The size limit ended with the block above, so the same save to the same file now goes through
  // and replaces the three old bytes.
  AnswerFileChooser(file);
  Click(IDC_DESIGN_SAVE);
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(std::filesystem::file_size(file), CStyleBlock::BLOCK_SIZE);
}

// Every control of the designer is there, of its kind, with its text, at its place.
TEST_F(DesignerTest, ControlsAreThoseOfTheDescription) {
  // A second dialog that is never shown, kept only to read which button was made the default.
  const CBoardDesignerDlg unshown(view.get());
  CBoardDesignerDlg& d = Open();
  const CDialogUnits& units = d.Units();
  EXPECT_EQ(d.size(), QSize(units.X(385), units.Y(205)));
  EXPECT_EQ(d.windowTitle(), "   Board Designer");
  // Direct children only, so labels or boxes nested inside another control are not counted as the
  // dialog's own.
  const QList<QGroupBox*> frames = d.findChildren<QGroupBox*>(Qt::FindDirectChildrenOnly);
  const QList<QLabel*> labels = d.findChildren<QLabel*>(Qt::FindDirectChildrenOnly);
  int pushButtons = 0;
  for (const DesignerControl& c : kDesignerControls) {
    SCOPED_TRACE(std::to_string(c.id) + " " + c.text);
    const QRect place = units.Map(c.x, c.y, c.w, c.h);
    switch (c.kind) {
      case EShown::FRAME: {
        const auto frame = std::find_if(frames.begin(), frames.end(), [&](QGroupBox* box) {
          return QString(box->title()).remove(QLatin1Char('&')) == QString::fromLatin1(c.text);
        });
        ASSERT_NE(frame, frames.end());
        EXPECT_EQ((*frame)->geometry(), place);
        break;
      }
      case EShown::ICON: {
        // Icons have no id to look up, so one is found by its exact top left corner and by having
        // a picture.
        const auto icon = std::find_if(labels.begin(), labels.end(), [&](QLabel* label) {
          return label->pos() == place.topLeft() && !label->pixmap().isNull();
        });
        ASSERT_NE(icon, labels.end());
        // The expected picture is loaded at the label's actual width, so the two images can be
        // compared pixel by pixel.
        const QPixmap expected = LoadIconPixmap(std::atoi(c.text), (*icon)->width());
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ((*icon)->pixmap().toImage(), expected.toImage()) << "the picture of " << c.text;
        break;
      }
      case EShown::COLOR_BUTTON:
      case EShown::BUTTON:
      case EShown::DEFAULT_BUTTON: {
        auto* button = d.ItemAs<QPushButton>(c.id);
        ASSERT_NE(button, nullptr);
        ++pushButtons;
        EXPECT_EQ(QString(button->text()).remove(QLatin1Char('&')), QString::fromLatin1(c.text));
        EXPECT_EQ(button->geometry(), place);
        // Once shown, the button with the focus stands in as the default: look before that.
        auto* before = unshown.ItemAs<QPushButton>(c.id);
        ASSERT_NE(before, nullptr);
        EXPECT_EQ(before->isDefault(), c.kind == EShown::DEFAULT_BUTTON);
        break;
      }
      case EShown::MATERIAL_LIST: {
        CMaterialList* list = d.MaterialList(c.id);
        ASSERT_NE(list, nullptr);
        // The closed face is one item high; the open list takes the rest of the height.
        EXPECT_EQ(list->pos(), place.topLeft());
        EXPECT_EQ(list->width(), place.width());
        EXPECT_LE(list->height(), place.height());
        EXPECT_EQ(list->count(), MATERIAL_COUNT);
        break;
      }
      case EShown::RADIO: {
        auto* radio = d.ItemAs<QRadioButton>(c.id);
        ASSERT_NE(radio, nullptr);
        EXPECT_EQ(QString(radio->text()).remove(QLatin1Char('&')), QString::fromLatin1(c.text))
            << "the text shown, its Alt key's mark aside";
        EXPECT_EQ(radio->geometry(), place);
        break;
      }
      case EShown::SLIDER: {
        QSlider* slider = d.SizeSlider();
        ASSERT_NE(slider, nullptr);
        EXPECT_EQ(slider->geometry(), place);
        EXPECT_EQ(slider->orientation(), Qt::Horizontal);
        EXPECT_NE(slider->tickPosition(), QSlider::NoTicks);
        break;
      }
    }
  }
  // Eight colour buttons plus Done, Open and Save. The count of direct children that follows must
  // match it, so an extra button fails the test too.
  EXPECT_EQ(pushButtons, 11);
  EXPECT_EQ(d.findChildren<QPushButton*>(Qt::FindDirectChildrenOnly).size(), pushButtons)
      << "no push button beyond the designer's own";
  EXPECT_EQ(d.findChildren<CMaterialList*>(Qt::FindDirectChildrenOnly).size(), 6);
  EXPECT_EQ(frames.size(), 8);

  // The two shape groups start at 1019 and 1022, three buttons each.
  for (const int first : {1019, 1022}) {
    SCOPED_TRACE(first);
    const std::vector<QAbstractButton*> group = d.RadioGroup(first);
    ASSERT_EQ(group.size(), 3u);
    for (int i = 0; i < 3; ++i) {
      // The ids within a group are consecutive and in order: for the player 1019 is Round, 1020
      // Cube and 1021 Hide.
      EXPECT_EQ(group[i], d.Item(first + i));
    }
  }
}

// Each colour button and each material list edits its own entry and leaves the others alone.
TEST_F(DesignerTest, EachControlEditsItsOwnEntryOnly) {
  for (const Pairing& p : kPairings) {
    SCOPED_TRACE(p.buttonId);
    for (int k = 0; k < STYLE_ENTRY_COUNT; ++k) {
      // Every entry gets its own grey, 0x010101 for the first and 0x020202 for the second, so a
      // write to the wrong entry cannot go unnoticed.
      g_style->SetColor(k, static_cast<uint32_t>(0x010101 * (k + 1)));
    }
    CBoardStyle before = *g_style;
    CBoardDesignerDlg& d = Open();
    AnswerColorChooser([](QColorDialog& chooser) { chooser.setCurrentColor(QColor(0xAB, 0, 0)); });
    Click(p.buttonId);
    // Where there is a list, the material is chosen after the colour and replaces it, so the
    // checks below expect material 4 there and the colour 0x0000AB only for the pieces.
    if (p.listId != 0) {
      CMaterialList* list = d.MaterialList(p.listId);
      ASSERT_NE(list, nullptr);
      list->showPopup();
      list->setCurrentIndex(4);
      list->hidePopup();
      QApplication::processEvents();
    }
    for (int k = 0; k < STYLE_ENTRY_COUNT; ++k) {
      const StyleEntry& entry = g_style->entries[k];
      if (k == p.kind) {
        EXPECT_EQ(entry.color, p.listId != 0 ? MATERIAL_COLOR : 0x0000ABu);
        EXPECT_EQ(entry.material, p.listId != 0 ? 4 : MATERIAL_NONE);
      } else {
        EXPECT_EQ(entry.color, before.entries[k].color) << "entry " << k;
        EXPECT_EQ(entry.material, before.entries[k].material) << "entry " << k;
      }
    }
    EXPECT_EQ(Count(shell.Take(), "status"), p.refreshesStatus ? 1 : 0);
  }

  // The shape buttons, by their numbers: 1019 to 1021 the player's, 1022 to 1024 the opponent's.
  Open();
  // -2 marks the side that the click must leave alone. It is compared with the value read just
  // before that click, so the rows need not list the running state.
  const struct {
    int id;
    int32_t player;
    int32_t opponent;
  } kShapes[] = {{1021, SHAPE_HIDE, -2}, {1023, -2, SHAPE_CUBE},  {1020, SHAPE_CUBE, -2},
                 {1024, -2, SHAPE_HIDE}, {1019, SHAPE_ROUND, -2}, {1022, -2, SHAPE_ROUND}};
  for (const auto& c : kShapes) {
    SCOPED_TRACE(c.id);
    const int32_t player = g_style->playerShape;
    const int32_t opponent = g_style->opponentShape;
    Click(c.id);
    EXPECT_EQ(g_style->playerShape, c.player == -2 ? player : c.player);
    EXPECT_EQ(g_style->opponentShape, c.opponent == -2 ? opponent : c.opponent);
  }
}

}  // namespace
