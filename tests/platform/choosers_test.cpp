// SPDX-License-Identifier: MIT
// The file and colour choosers keep nothing of their own on disk.
#include <gtest/gtest.h>

#include <QApplication>
#include <QColorDialog>
#include <QFileDialog>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/colorchooser.h"
#include "platform/filedialogs.h"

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
