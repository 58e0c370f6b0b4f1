// SPDX-License-Identifier: MIT
// The help window: HTML pages compiled into the program under qrc:/help/, shown in one
// top-level window with Back, Forward and Contents buttons. The window is made on first use
// and reused afterwards; it follows its latest owner, so that it also takes input while that
// owner is a modal dialog.
//
// Pages may show the program's pictures by resource number:
//   <img src="resource:bitmap128">          the whole bitmap
//   <img src="resource:bitmap128/16x15/3">  cell 3 (from 0, left to right) of a strip of cells
//   <img src="resource:icon140/32">         an icon at 32 pixels
// A missing picture shows as a transparent area of its size.
#pragma once

#include <QImage>
#include <QPointer>
#include <QString>
#include <QTextBrowser>
#include <QUrl>
#include <QWidget>

class QToolButton;

// The page that the Help command opens.
inline constexpr char kHelpContentsPage[] = "index.html";

// Topics that callers open by number, and the page each one shows.
struct HelpTopicPage {
  int topic;
  const char* page;
};
inline constexpr int HELP_TOPIC_REMOTE_PLAY = 100;
inline constexpr HelpTopicPage kHelpTopics[] = {
    {HELP_TOPIC_REMOTE_PLAY, "remote.html"},
};

// The page of a topic; the contents page for a topic that has none.
QString HelpPageForTopic(int topic);
// qrc:/help/<page>
QUrl HelpPageUrl(const QString& page);

// Opens the help at its contents page, or at the page of `topic`. `owner` (may be null) is the
// window the help belongs to while it shows.
void ShowHelpContents(QWidget* owner);
void ShowHelpTopic(QWidget* owner, int topic);

// A browser that also serves the resource: pictures named in the pages.
class CHelpBrowser : public QTextBrowser {
  Q_OBJECT
 public:
  explicit CHelpBrowser(QWidget* parent = nullptr);
  QVariant loadResource(int type, const QUrl& name) override;

  // The picture for a resource: URL, or a null image when the URL is not one.
  static QImage ResourcePicture(const QUrl& url);
};

class CHelpWindow : public QWidget {
  Q_OBJECT
 public:
  // The one help window, or null while none exists.
  static CHelpWindow* Instance();
  // Shows `page` in the one help window, made first when there is none.
  static void Open(QWidget* owner, const QString& page);

  // Shows `page` and brings the window to the front, moved to `owner` when that differs.
  void ShowPage(QWidget* owner, const QString& page);

  CHelpBrowser* Browser() const { return browser; }
  QToolButton* BackButton() const { return backButton; }
  QToolButton* ForwardButton() const { return forwardButton; }
  QToolButton* ContentsButton() const { return contentsButton; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  explicit CHelpWindow(QWidget* owner);
  ~CHelpWindow() override;
  void AttachTo(QWidget* owner);
  void PlaceBeside(QWidget* owner);

  CHelpBrowser* browser = nullptr;
  QToolButton* backButton = nullptr;
  QToolButton* forwardButton = nullptr;
  QToolButton* contentsButton = nullptr;
  QPointer<QWidget> hostWindow;  // the owner's window that this window is attached to
};
