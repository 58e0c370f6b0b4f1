// SPDX-License-Identifier: MIT
// The Board Designer: what it shows of g_style and the settings, and what each control writes.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/colorchooser.h"
#include "platform/dialogtemplate.h"
#include "platform/filedialogs.h"
#include "presentation/boardstyle.h"
#include "presentation/designerdlg.h"
#include "presentation/renderer.h"
#include "presentation/texture.h"
#include "records/settings.h"
#include "res/dialogs.h"
#include "session/globals.h"
#include "session/vantoreldoc.h"
#include "session/vantorelview.h"
#include "support/recording_shell.h"

namespace {

// Keeps files of this process from growing beyond `bytes` while it lives: a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : previous_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    rlimit small = saved_;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }

 private:
  void (*previous_)(int);
  rlimit saved_{};
};

struct Pairing {
  int buttonId;
  int listId;  // 0: the entry has no material list
  int kind;
  bool refreshesStatus;
};

const Pairing kPairings[] = {
    {IDC_PLAYER_PIECE_COLOR, 0, STYLE_PLAYER_PIECE, true},
    {IDC_PLAYER_SQUARE_COLOR, IDC_PLAYER_SQUARE_LIST, STYLE_PLAYER_SQUARE, false},
    {IDC_OPPONENT_PIECE_COLOR, 0, STYLE_OPPONENT_PIECE, true},
    {IDC_OPPONENT_SQUARE_COLOR, IDC_OPPONENT_SQUARE_LIST, STYLE_OPPONENT_SQUARE, false},
    {IDC_EMPTY_SQUARE_COLOR, IDC_EMPTY_SQUARE_LIST, STYLE_EMPTY_SQUARE, false},
    {IDC_POST_SQUARE_COLOR, IDC_POST_SQUARE_LIST, STYLE_POST_SQUARE, false},
    {IDC_AVAILABLE_MOVE_COLOR, IDC_AVAILABLE_MOVE_LIST, STYLE_AVAILABLE_MOVE, false},
    {IDC_EVENTUAL_MOVE_COLOR, IDC_EVENTUAL_MOVE_LIST, STYLE_EVENTUAL_MOVE, false},
};

int Count(const std::vector<std::string>& lines, const std::string& line) {
  return static_cast<int>(std::count(lines.begin(), lines.end(), line));
}

std::vector<uint8_t> BlockOf(const CBoardStyle& style) {
  std::vector<uint8_t> bytes(CStyleBlock::BLOCK_SIZE);
  style.GetBytes(bytes.data());
  return bytes;
}

class DesignerTest : public ::testing::Test {
 protected:
  DesignerTest()
      : dir(std::filesystem::temp_directory_path() /
            ("vantorel-designer-" + std::to_string(::getpid()) + "-" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name())) {
    std::filesystem::create_directories(dir);
    // Messages are collected instead of shown.
    SetPromptHook([this](const QString& prompt) { prompts.push_back(prompt.toStdString()); });
    document = std::make_unique<CVantorelDoc>((dir / "Qorb.ini").string());
    g_settings->musicOn = 0;
    view = std::make_unique<CVantorelView>();
    view->resize(300, 300);
    view->OnInitialUpdate();
  }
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
    dialog = std::make_unique<CBoardDesignerDlg>(view.get());
    dialog->playerShapeChoice = g_style->playerShape;
    dialog->opponentShapeChoice = g_style->opponentShape;
    dialog->show();
    shell.Take();
    return *dialog;
  }

  void Click(int id) { QTest::mouseClick(dialog->Item(id), Qt::LeftButton); }

  // Answers the next file chooser with this path, or cancels it with an empty one.
  void AnswerFileChooser(const std::filesystem::path& path, QString* title = nullptr) {
    QTimer::singleShot(0, [path, title] {
      auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(chooser, nullptr);
      if (title) {
        *title = chooser->windowTitle();
      }
      if (path.empty()) {
        static_cast<QDialog*>(chooser)->reject();
        return;
      }
      chooser->selectFile(QString::fromStdString(path.string()));
      static_cast<QDialog*>(chooser)->accept();
    });
  }

  // Answers the next colour chooser: `answer` runs on it, then it is accepted (or cancelled).
  void AnswerColorChooser(std::function<void(QColorDialog&)> answer, bool accept = true) {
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
  CRecordingShell shell;
  std::unique_ptr<CVantorelDoc> document;
  std::unique_ptr<CVantorelView> view;
  std::unique_ptr<CBoardDesignerDlg> dialog;
};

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
  EXPECT_EQ(d.SizeSlider()->value(), 3);
}

TEST_F(DesignerTest, SliderPositionsStandForTheEvenSizesEightToThirtyTwo) {
  const struct {
    int32_t size;
    int position;
  } kSizes[] = {{8, 1}, {10, 2}, {20, 7}, {30, 12}, {32, 13}, {7, 13}, {9, 13}, {34, 13}, {0, 13}};
  for (const auto& c : kSizes) {
    EXPECT_EQ(CBoardDesignerDlg::SliderPositionOfSize(c.size), c.position) << c.size;
  }
  const struct {
    int position;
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
  EXPECT_EQ(g_settings->boardSize, 16);
}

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
      seenSlot = QColorDialog::customColor(2);
      QColorDialog::setCustomColor(4, QColor(0x01, 0x02, 0x03));
      chooser.setCurrentColor(QColor(0x12, 0x34, 0x56));
    });
    Click(p.buttonId);

    EXPECT_EQ(seenSlot, QColor(0x00, 0xAA, 0x00));
    const StyleEntry& entry = g_style->entries[p.kind];
    EXPECT_EQ(entry.color, 0x563412u);
    EXPECT_EQ(entry.material, MATERIAL_NONE);
    EXPECT_EQ(entry.customColors[4], 0x030201u);
    EXPECT_NE(g_renderer, before);
    if (p.listId != 0) {
      EXPECT_EQ(d.MaterialList(p.listId)->currentIndex(), -1);  // the button's repaint clears it
    }
    const std::vector<std::string> effects = shell.Take();
    EXPECT_EQ(Count(effects, "update"), 2);
    EXPECT_EQ(Count(effects, "status"), p.refreshesStatus ? 1 : 0);
  }
}

TEST_F(DesignerTest, ACancelledColourChooserChangesNothing) {
  g_style->SetMaterial(STYLE_EMPTY_SQUARE, 9);
  const std::vector<uint8_t> before = BlockOf(*g_style);
  Open();
  const CBoardRenderer* renderer = g_renderer;
  AnswerColorChooser([](QColorDialog& chooser) { chooser.setCurrentColor(Qt::red); }, false);
  Click(IDC_EMPTY_SQUARE_COLOR);
  EXPECT_EQ(BlockOf(*g_style), before);
  EXPECT_EQ(g_renderer, renderer);
  EXPECT_EQ(dialog->MaterialList(IDC_EMPTY_SQUARE_LIST)->currentIndex(), 9);
  EXPECT_TRUE(shell.Take().empty());
}

TEST_F(DesignerTest, ClosingAMaterialListAppliesItsSelection) {
  g_style->SetColor(STYLE_AVAILABLE_MOVE, 0x0000FF);
  CBoardDesignerDlg& d = Open();
  CMaterialList* list = d.MaterialList(IDC_AVAILABLE_MOVE_LIST);

  // Opened and closed with no selection: nothing happens.
  const CBoardRenderer* renderer = g_renderer;
  list->showPopup();
  list->hidePopup();
  QApplication::processEvents();
  EXPECT_EQ(g_style->entries[STYLE_AVAILABLE_MOVE].color, 0x0000FFu);
  EXPECT_EQ(g_renderer, renderer);
  EXPECT_TRUE(shell.Take().empty());

  list->showPopup();
  list->setCurrentIndex(7);
  list->hidePopup();
  QApplication::processEvents();
  EXPECT_EQ(g_style->entries[STYLE_AVAILABLE_MOVE].material, 7);
  EXPECT_EQ(g_style->entries[STYLE_AVAILABLE_MOVE].color, MATERIAL_COLOR);
  EXPECT_NE(g_renderer, renderer);
  std::vector<std::string> effects = shell.Take();
  EXPECT_EQ(Count(effects, "update"), 2);
  EXPECT_EQ(Count(effects, "status"), 0);

  // Closing again without a new choice applies the selection once more.
  g_style->entries[STYLE_AVAILABLE_MOVE].material = 2;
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
  EXPECT_EQ(g_renderer, renderer);
}

TEST_F(DesignerTest, SaveThenOpenRestoresTheWholeDesignButNotTheBoardSize) {
  g_style->SetMaterial(STYLE_PLAYER_SQUARE, 11);
  g_style->SetColor(STYLE_EMPTY_SQUARE, 0x102030);
  g_style->playerShape = SHAPE_HIDE;
  g_style->opponentShape = SHAPE_ROUND;
  for (int k = 0; k < STYLE_ENTRY_COUNT; ++k) {
    for (int i = 0; i < CUSTOM_COLOR_COUNT; ++i) {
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
  EXPECT_EQ(g_settings->boardSize, 14);
}

TEST_F(DesignerTest, OpeningAShortFileOrCancellingChangesNothing) {
  const std::filesystem::path shortFile = dir / "short.Brd";
  {
    std::ofstream out(shortFile, std::ios::binary);
    const std::vector<char> bytes(CStyleBlock::BLOCK_SIZE - 1, 0x22);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  }
  g_style->SetMaterial(STYLE_POST_SQUARE, 4);
  const std::vector<uint8_t> before = BlockOf(*g_style);
  CBoardDesignerDlg& d = Open();

  AnswerFileChooser(std::filesystem::path());
  Click(IDC_DESIGN_OPEN);
  EXPECT_TRUE(shell.Take().empty());

  EXPECT_TRUE(prompts.empty()) << "a cancelled chooser says nothing";

  AnswerFileChooser(shortFile);
  Click(IDC_DESIGN_OPEN);
  EXPECT_EQ(BlockOf(*g_style), before);
  EXPECT_EQ(d.MaterialList(IDC_POST_SQUARE_LIST)->currentIndex(), 4);
  EXPECT_EQ(Count(shell.Take(), "status"), 1);  // the look is shown again all the same
  EXPECT_EQ(prompts, std::vector<std::string>{"The board design could not be opened.\n\n" +
                                              shortFile.string() + ": not a board design file"});
}

TEST_F(DesignerTest, AFailedSaveSaysWhyInOneMessageAndChangesNothing) {
  const std::filesystem::path file = dir / "look.Brd";
  {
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
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir)) {
    ++entries;
  }
  EXPECT_EQ(entries, 1u) << "no temporary file is left";

  // A save that works says nothing.
  prompts.clear();
  AnswerFileChooser(file);
  Click(IDC_DESIGN_SAVE);
  EXPECT_TRUE(prompts.empty());
  EXPECT_EQ(std::filesystem::file_size(file), CStyleBlock::BLOCK_SIZE);
}

}  // namespace

namespace {

// Qt's choosers keep a history of folders and their custom colours in a QtProject.conf of
// their own; the game's configuration is its settings file alone. The choosers are used in a
// process of their own, so that no earlier use in this one decides where Qt would write.
constexpr const char* kChooserChild = "VANTOREL_CHOOSER_CHILD";

void AnswerNextChooser(const QString& file) {
  QTimer::singleShot(0, [file] {
    QWidget* modal = QApplication::activeModalWidget();
    ASSERT_NE(modal, nullptr);
    if (auto* files = qobject_cast<QFileDialog*>(modal)) {
      files->selectFile(file);
      static_cast<QDialog*>(files)->accept();
    } else if (auto* colours = qobject_cast<QColorDialog*>(modal)) {
      colours->setCurrentColor(QColor(10, 20, 30));
      colours->accept();
    }
  });
}

TEST(ChooserSettingsTest, UsingBothChoosersWritesNoQtProjectConf) {
  const QByteArray child = qgetenv(kChooserChild);
  if (!child.isEmpty()) {
    // The child: both file choosers with a chosen file, the colour chooser with custom colours.
    const QString folder = QString::fromLocal8Bit(child);
    const QString match = folder + "/game.Mat";
    std::ofstream(match.toStdString()) << "x";
    AnswerNextChooser(match);
    EXPECT_TRUE(AskOpenFileName(nullptr, CFileChooser{"Open Match", "*.Mat", "Mat"}));
    AnswerNextChooser(folder + "/other.Mat");
    EXPECT_TRUE(AskSaveFileName(nullptr, CFileChooser{"Save Current Match", "*.Mat", "Mat"}));
    uint32_t custom[CUSTOM_COLOR_COUNT] = {0x000000FF, 0x0000FF00};
    AnswerNextChooser(QString());
    EXPECT_TRUE(AskColor(nullptr, 0x00808080, custom));
    return;
  }
  QTemporaryDir folder;
  ASSERT_TRUE(folder.isValid());
  QProcess process;
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  environment.insert(kChooserChild, folder.path());
  environment.insert("XDG_CONFIG_HOME", folder.path() + "/config");
  environment.insert("HOME", folder.path() + "/home");
  process.setProcessEnvironment(environment);
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(QCoreApplication::applicationFilePath(),
                {"--gtest_filter=ChooserSettingsTest.UsingBothChoosersWritesNoQtProjectConf"});
  ASSERT_TRUE(process.waitForFinished(60000));
  ASSERT_EQ(process.exitCode(), 0) << "the choosers' run failed";
  std::vector<std::string> written;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(folder.path().toStdString())) {
    if (entry.path().filename().string().rfind("QtProject", 0) == 0) {
      written.push_back(entry.path().string());
    }
  }
  EXPECT_TRUE(written.empty()) << written.front();
}

}  // namespace
