// SPDX-License-Identifier: MIT
// The file and colour choosers keep nothing of their own on disk.
#include <gtest/gtest.h>

#include <QAbstractFileIconProvider>
#include <QApplication>
#include <QColorDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/windows/colorchooser.h"
#include "platform/windows/dialogtemplate.h"
#include "platform/windows/filedialogs.h"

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

// ---------------------------------------------------------------------------------------------
// Patterns, the overwrite question and the folder a chooser starts in

const CFileChooser kSaveMatch{"Save Current Match", "*.Mat", "Mat", "Match files"};
const CFileChooser kOpenDesign{"Open Board Design", "*.Brd", "Brd", "Board designs"};

class FileChooserTest : public ::testing::Test {
 protected:
  FileChooserTest() {
    ForgetChooserFolders();
    savedHome = qgetenv("HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    QDir(home.path()).mkpath("Documents");
    QDir(home.path()).mkpath("games");
  }
  ~FileChooserTest() override {
    qputenv("HOME", savedHome);
    ForgetChooserFolders();
  }

  // Runs `steps` on the chooser once it shows, each after the events of the one before.
  static void OnChooser(std::function<void(QFileDialog*, QLineEdit*)> steps) {
    QTimer::singleShot(0, [steps] {
      auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
      ASSERT_NE(dialog, nullptr);
      auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
      ASSERT_NE(name, nullptr);
      steps(dialog, name);
    });
  }
  // The name put into the field (typed, the completer's list would take the Return), then
  // Return.
  static void Type(QLineEdit* name, const QString& text) {
    name->setFocus();
    name->setText(text);
    QTest::keyClick(name, Qt::Key_Return);
  }

  QTemporaryDir home;
  QByteArray savedHome;
};

// The starting "*.Mat" and any other pattern filter the list: Return, typed once, twice and
// with a folder, chooses no file of that name; a plain name then saves with the extension.
TEST_F(FileChooserTest, AWildcardNameFiltersTheListAndSavesNothing) {
  const QString games = home.path() + "/games";
  std::vector<std::string> seen;
  OnChooser([&](QFileDialog* dialog, QLineEdit* name) {
    EXPECT_EQ(dialog->nameFilters(), QStringList{"Match files (*.Mat)"});
    EXPECT_EQ(name->text(), "*.Mat") << "the chooser starts on the match files";
    QTest::keyClick(name, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible()) << "Return on the pattern chooses nothing";
    Type(name, "*.txt");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->selectedNameFilter(), "*.txt");
    Type(name, "../games/*.Mat");
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(QDir(dialog->directory()).absolutePath(), games) << "the folder typed in front";
    EXPECT_EQ(dialog->selectedNameFilter(), "Match files (*.Mat)");
    EXPECT_EQ(name->text(), "*.Mat");
    static_cast<QDialog*>(dialog)->accept();  // the accept button with a pattern in the field
    EXPECT_TRUE(dialog->isVisible());
    Type(name, "first");
  });
  const std::optional<std::string> path = AskSaveFileName(nullptr, kSaveMatch);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, (games + "/first.Mat").toStdString());
  for (const char* wild : {"*.Mat", "*.txt"}) {
    EXPECT_FALSE(QFileInfo::exists(home.path() + "/Documents/" + wild));
    EXPECT_FALSE(QFileInfo::exists(games + "/" + wild));
  }
}

// Replacing a file asks first: No keeps the chooser open, Yes chooses the file.
TEST_F(FileChooserTest, ReplacingAFileAsksFirst) {
  const QString old = home.path() + "/Documents/old.Mat";
  std::ofstream(old.toStdString()) << "a match";
  int questions = 0;
  auto answer = [&questions](QMessageBox::StandardButton button) {
    QTimer::singleShot(0, [&questions, button] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      ASSERT_NE(box, nullptr) << "no question";
      ++questions;
      EXPECT_TRUE(box->text().contains("old.Mat")) << box->text().toStdString();
      box->button(button)->click();
    });
  };
  OnChooser([&](QFileDialog* dialog, QLineEdit* name) {
    answer(QMessageBox::No);
    Type(name, "old.Mat");
    EXPECT_TRUE(dialog->isVisible()) << "No keeps the chooser";
    answer(QMessageBox::Yes);
    Type(name, "old.Mat");
  });
  const std::optional<std::string> path = AskSaveFileName(nullptr, kSaveMatch);
  EXPECT_EQ(questions, 2);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(*path, old.toStdString());
}

// A chooser starts in the documents folder, never the working folder, then in the folder last
// chosen from in this run for its kind of file.
TEST_F(FileChooserTest, StartsInTheDocumentsFolderThenInTheLastOneUsed) {
  const QString documents = home.path() + "/Documents";
  const QString games = home.path() + "/games";
  const QString before = QDir::currentPath();
  QDir::setCurrent(games);
  EXPECT_EQ(ChooserStartFolder("Brd"), documents.toStdString());
  std::ofstream((games + "/look.Brd").toStdString()) << "x";
  for (int time = 1; time <= 3; ++time) {
    SCOPED_TRACE(time);
    QString shown;
    OnChooser([&](QFileDialog* dialog, QLineEdit* name) {
      shown = QDir(dialog->directory()).absolutePath();
      EXPECT_EQ(dialog->nameFilters(), QStringList{"Board designs (*.Brd)"});
      Type(name, games + "/look.Brd");
    });
    EXPECT_EQ(AskOpenFileName(nullptr, kOpenDesign), (games + "/look.Brd").toStdString());
    EXPECT_EQ(shown, time == 1 ? documents : games);
  }
  EXPECT_EQ(ChooserStartFolder("Mat"), documents.toStdString()) << "matches keep their own";
  QDir(documents).removeRecursively();
  EXPECT_EQ(ChooserStartFolder("Mat"), home.path().toStdString()) << "no documents folder";
  QDir::setCurrent(before);
}

// The extension goes on every name that does not end in it, also one with dots in it; a name
// that ends in it in another case is kept as typed.
TEST_F(FileChooserTest, EveryNameWithoutTheExtensionGetsIt) {
  const QString documents = home.path() + "/Documents";
  const std::pair<const char*, const char*> cases[] = {
      {"dots.in.name", "dots.in.name.Mat"}, {"evening", "evening.Mat"},
      {"evening.Mat", "evening.Mat"},       {"old.mat", "old.mat"},
      {"game.Mat.txt", "game.Mat.txt.Mat"},
  };
  for (const auto& [typedName, saved] : cases) {
    const char* typed = typedName;  // a name of its own, which a lambda can take
    SCOPED_TRACE(typed);
    OnChooser([typed](QFileDialog*, QLineEdit* name) { Type(name, typed); });
    EXPECT_EQ(AskSaveFileName(nullptr, kSaveMatch), (documents + "/" + saved).toStdString());
  }
}

// A name longer than the folder takes is told, and the chooser stays open with it.
TEST_F(FileChooserTest, ANameTooLongIsToldAndTheChooserStays) {
  std::vector<QString> prompts;
  SetPromptHook([&prompts](const QString& prompt) { prompts.push_back(prompt); });
  const QString longName(300, 'a');
  OnChooser([&](QFileDialog* dialog, QLineEdit* name) {
    Type(name, longName);
    EXPECT_TRUE(dialog->isVisible()) << "nothing is chosen";
    EXPECT_EQ(name->text(), longName) << "the name as typed, to be shortened";
    Type(name, "short");
  });
  const std::optional<std::string> path = AskSaveFileName(nullptr, kSaveMatch);
  SetPromptHook(nullptr);
  ASSERT_EQ(prompts.size(), 1u);
  EXPECT_TRUE(prompts[0].contains("304 bytes long")) << prompts[0].toStdString();
  EXPECT_TRUE(prompts[0].contains("at most 255")) << prompts[0].toStdString();
  EXPECT_EQ(path, (home.path() + "/Documents/short.Mat").toStdString());
}

// A chooser never starts in the kernel's or the devices' folders, also after a file there was
// chosen, nor when HOME points there; it shows a folder without reading its files.
TEST_F(FileChooserTest, NeverStartsInProcSysOrDev) {
  const QString documents = home.path() + "/Documents";
  for (const char* chosen : {"/proc/self/status", "/sys/kernel/x.Mat", "/dev/x.Mat"}) {
    SCOPED_TRACE(chosen);
    OnChooser([chosen](QFileDialog*, QLineEdit* name) { Type(name, chosen); });
    ASSERT_TRUE(AskSaveFileName(nullptr, kSaveMatch).has_value());
    EXPECT_EQ(ChooserStartFolder("Mat"), documents.toStdString());
  }
  qputenv("HOME", "/proc");
  QDir(documents).rename(documents, documents + "-away");
  EXPECT_EQ(ChooserStartFolder("Mat"), "/");
  QDir(documents).rename(documents + "-away", documents);
  qputenv("HOME", home.path().toLocal8Bit());

  // The chooser tells a file's type by its name, never by reading it (a file of /proc such as
  // /proc/kmsg waits for ever): a picture's bytes under a plain name are not looked at.
  const QString picture = home.path() + "/games/picture";
  std::ofstream(picture.toStdString()) << "\x89PNG\r\n\x1a\n";
  OnChooser([&](QFileDialog* dialog, QLineEdit* name) {
    ASSERT_NE(dialog->iconProvider(), nullptr);
    const QString type = dialog->iconProvider()->type(QFileInfo(picture));
    EXPECT_FALSE(type.contains("PNG")) << type.toStdString();
    Type(name, "after");
  });
  EXPECT_EQ(AskSaveFileName(nullptr, kSaveMatch), (documents + "/after.Mat").toStdString());
}

}  // namespace
