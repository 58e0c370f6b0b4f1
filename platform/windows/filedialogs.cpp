// SPDX-License-Identifier: MIT
#include "platform/windows/filedialogs.h"

#include <unistd.h>

#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMap>
#include <QMimeDatabase>
#include <QStandardPaths>

#include "platform/process/configfolder.h"
#include "platform/windows/dialogtemplate.h"
#include "platform/windows/screenroom.h"

namespace {

// The folder last chosen from in this run, by extension.
QMap<QString, QString>& LastFolders() {
  static QMap<QString, QString> folders;
  return folders;
}

bool HasWildcard(const QString& name) {
  return name.contains('*') || name.contains('?');
}

// The kernel's and the devices' folders: their files are no documents, and reading one may
// wait for ever (/proc/kmsg) or change a device. No chooser starts in one.
bool IsSystemFolder(const QString& folder) {
  const QString path = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
  for (const char* top : {"/proc", "/sys", "/dev"}) {
    const QString system = QString::fromLatin1(top);
    if (path == system || path.startsWith(system + '/')) {
      return true;
    }
  }
  return false;
}

// Icons and types by name alone: Qt's own provider reads a file's first bytes to tell its
// type, which in a folder like /proc, or on a named pipe, can wait for ever.
class CNameOnlyIcons : public QFileIconProvider {
 public:
  QIcon icon(const QFileInfo& info) const override {
    return QFileIconProvider::icon(info.isDir() ? QFileIconProvider::Folder
                                                : QFileIconProvider::File);
  }
  QString type(const QFileInfo& info) const override {
    if (info.isDir()) {
      return QFileIconProvider::type(info);
    }
    return QMimeDatabase()
        .mimeTypeForFile(info.fileName(), QMimeDatabase::MatchExtension)
        .comment();
  }
  using QFileIconProvider::icon;
};

// The longest file name the folder takes, in bytes.
long LongestName(const QString& folder) {
  const long longest = pathconf(QFile::encodeName(folder).constData(), _PC_NAME_MAX);
  return longest > 0 ? longest : 255;
}

QString FilterOf(const CFileChooser& chooser) {
  const QString pattern = QString::fromUtf8(chooser.pattern);
  return chooser.filterName ? QString("%1 (%2)").arg(QString::fromUtf8(chooser.filterName), pattern)
                            : pattern;
}

// Qt's dialog, in which a name with a wildcard filters the list instead of being chosen.
class CChooserDialog : public QFileDialog {
 public:
  CChooserDialog(QWidget* owner, const CFileChooser& chooser)
      : QFileDialog(owner, QString::fromUtf8(chooser.title)),
        filter(FilterOf(chooser)),
        extension(QString::fromUtf8(chooser.extension)) {
    setOption(QFileDialog::DontUseNativeDialog);
    setIconProvider(&icons);
    setNameFilter(filter);
    name = findChild<QLineEdit*>("fileNameEdit");
    if (name) {
      name->installEventFilter(this);
    }
  }

  void accept() override {
    if (name && HasWildcard(name->text())) {
      ShowPattern(name->text());
      return;
    }
    if (name && acceptMode() == QFileDialog::AcceptSave && !name->text().isEmpty()) {
      // The extension goes on every name that does not end in it ("dots.in.name" too, which
      // Qt takes as having one), before Qt asks about replacing a file of that name.
      const QString typed = name->text();
      const QString dotted = "." + extension;
      if (!extension.isEmpty() && !typed.endsWith(dotted, Qt::CaseInsensitive) &&
          !QFileInfo(QDir(directory()).absoluteFilePath(typed)).isDir()) {
        name->setText(typed + dotted);
      }
      // Qt drops a name longer than the folder takes without a word.
      const QFileInfo target(QDir(directory()).absoluteFilePath(name->text()));
      const qsizetype bytes = QFile::encodeName(target.fileName()).size();
      const long longest = LongestName(target.absolutePath());
      if (bytes > longest) {
        ShowPrompt(this, QString("The name is %1 bytes long; a file name in this folder may have "
                                 "at most %2. Choose a shorter name.")
                             .arg(bytes)
                             .arg(longest));
        name->setText(typed);
        return;
      }
    }
    QFileDialog::accept();
  }

 protected:
  // Return in the name field goes to the pattern even where the accept button is disabled (an
  // open chooser has no file named "*.Mat" to accept).
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == name && event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if ((key == Qt::Key_Return || key == Qt::Key_Enter) && HasWildcard(name->text())) {
        ShowPattern(name->text());
        return true;
      }
    }
    return QFileDialog::eventFilter(watched, event);
  }

 private:
  void ShowPattern(const QString& typed) {
    // A folder in front of the pattern is gone to first, relative to the folder shown.
    QString pattern = typed;
    const qsizetype slash = typed.lastIndexOf('/');
    if (slash >= 0) {
      const QString folder = typed.left(slash + 1);
      const QString target = QDir(directory()).absoluteFilePath(folder);
      if (QFileInfo(target).isDir()) {
        setDirectory(QDir::cleanPath(target));
      }
      pattern = typed.mid(slash + 1);
    }
    if (pattern.isEmpty()) {
      return;
    }
    // The chooser's own filter when the pattern is its own, else the pattern as a filter of
    // its own beside it.
    if (filter.endsWith("(" + pattern + ")") || filter == pattern) {
      setNameFilters({filter});
    } else {
      setNameFilters({pattern, filter});
    }
    selectNameFilter(nameFilters().first());
    name->setText(pattern);
  }

  QString filter;
  QString extension;
  QLineEdit* name = nullptr;
  CNameOnlyIcons icons;
};

std::optional<std::string> Ask(QWidget* owner, const CFileChooser& chooser, bool save) {
  KeepQtUserSettingsAway();
  CChooserDialog dialog(owner, chooser);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setDefaultSuffix(chooser.extension);
  dialog.setDirectory(QString::fromStdString(ChooserStartFolder(chooser.extension)));
  dialog.selectFile(chooser.pattern);
  KeepWindowOnScreen(&dialog);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
    return std::nullopt;
  }
  const QString chosen = dialog.selectedFiles().first();
  if (const QString folder = QFileInfo(chosen).absolutePath(); !IsSystemFolder(folder)) {
    LastFolders()[QString::fromUtf8(chooser.extension)] = folder;
  }
  const std::string path = chosen.toStdString();
  if (path.empty()) {
    return std::nullopt;
  }
  if (path.size() > MAX_CHOSEN_PATH) {
    // The records keep the path cut to their field: a longer one would name another file.
    ShowPrompt(owner, QString("The path of the chosen file is %1 bytes long; it may have at most "
                              "%2. Choose a file in a folder with a shorter path.")
                          .arg(path.size())
                          .arg(MAX_CHOSEN_PATH));
    return std::nullopt;
  }
  return path;
}

}  // namespace

std::string ChooserStartFolder(const char* extension) {
  const QString last = LastFolders().value(QString::fromUtf8(extension));
  if (!last.isEmpty() && QFileInfo(last).isDir() && !IsSystemFolder(last)) {
    return last.toStdString();
  }
  // The documents folder, else the home folder, else the top of the file system: never the
  // working folder the program happened to start in, nor a folder of the kernel's or the
  // devices'.
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QDir::isAbsolutePath(documents) && QFileInfo(documents).isDir() &&
      !IsSystemFolder(documents)) {
    return documents.toStdString();
  }
  const QString home = QString::fromLocal8Bit(qgetenv("HOME"));
  if (home.startsWith('/') && QFileInfo(home).isDir() && !IsSystemFolder(home)) {
    return home.toStdString();
  }
  return "/";
}

void ForgetChooserFolders() {
  LastFolders().clear();
}

std::optional<std::string> AskOpenFileName(QWidget* owner, const CFileChooser& chooser) {
  return Ask(owner, chooser, false);
}

std::optional<std::string> AskSaveFileName(QWidget* owner, const CFileChooser& chooser) {
  return Ask(owner, chooser, true);
}
