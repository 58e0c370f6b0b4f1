// SPDX-License-Identifier: MIT
#include "platform/windows/helpwindow.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QPointer>
#include <QRegularExpression>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
#include <QTextDocument>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/windows/resources.h"
#include "platform/windows/screenroom.h"

// The pages live in a static library; make sure their resource data is registered before the
// first page is asked for, whatever the program or test links.
static void InitHelpResources() {
  static const bool done = [] {
    Q_INIT_RESOURCE(help);
    return true;
  }();
  (void)done;
}

namespace {

QPointer<CHelpWindow> g_helpWindow;
constexpr int kPageMargin = 14;   // pixels around the page
constexpr int kCascadeStep = 32;  // pixels right and down from the host's corner, at least

QWidget* WindowOf(QWidget* widget) {
  return widget ? widget->window() : nullptr;
}

}  // namespace

QString HelpPageForTopic(int topic) {
  for (const HelpTopicPage& entry : kHelpTopics) {
    if (entry.topic == topic) {
      return QString::fromLatin1(entry.page);
    }
  }
  return QString::fromLatin1(kHelpContentsPage);
}

QUrl HelpPageUrl(const QString& page) {
  return QUrl(QStringLiteral("qrc:/help/") + page);
}

void ShowHelpContents(QWidget* owner) {
  ShowHelpTopic(owner, -1);  // no topic: the contents page
}

void ShowHelpTopic(QWidget* owner, int topic) {
  CHelpWindow::Open(owner, HelpPageForTopic(topic));
}

// ---------------------------------------------------------------------------------------------

CHelpBrowser::CHelpBrowser(QWidget* parent) : QTextBrowser(parent) {
  setOpenExternalLinks(true);
  setOpenLinks(true);
}

QImage CHelpBrowser::ResourcePicture(const QUrl& url) {
  if (url.scheme() != QLatin1String("resource")) {
    return QImage();
  }
  // bitmap<id>[/<w>x<h>/<index>] or icon<id>[/<size>]
  static const QRegularExpression bitmapPattern(
      QStringLiteral("^bitmap(\\d+)(?:/(\\d+)x(\\d+)/(\\d+))?$"));
  static const QRegularExpression iconPattern(QStringLiteral("^icon(\\d+)(?:/(\\d+))?$"));
  const QString path = url.path();

  if (const QRegularExpressionMatch m = iconPattern.match(path); m.hasMatch()) {
    const int size = m.captured(2).isEmpty() ? 32 : m.captured(2).toInt();
    if (size <= 0 || size > 256) {
      return QImage();
    }
    QImage picture = LoadIconPixmap(m.captured(1).toInt(), size).toImage();
    if (picture.isNull()) {
      picture = QImage(size, size, QImage::Format_ARGB32_Premultiplied);
      picture.fill(Qt::transparent);
    }
    return picture;
  }

  const QRegularExpressionMatch m = bitmapPattern.match(path);
  if (!m.hasMatch()) {
    return QImage();
  }
  const QImage bitmap = LoadBitmapResource(m.captured(1).toInt());
  if (m.captured(2).isEmpty()) {
    return bitmap;  // the whole bitmap; nothing to size a placeholder by
  }
  const int w = m.captured(2).toInt();
  const int h = m.captured(3).toInt();
  const int index = m.captured(4).toInt();
  if (w <= 0 || h <= 0 || w > 1024 || h > 1024) {
    return QImage();
  }
  if (!bitmap.isNull() && (index + 1) * w <= bitmap.width() && h <= bitmap.height()) {
    return bitmap.copy(index * w, 0, w, h).convertToFormat(QImage::Format_ARGB32);
  }
  QImage placeholder(w, h, QImage::Format_ARGB32_Premultiplied);
  placeholder.fill(Qt::transparent);
  return placeholder;
}

QVariant CHelpBrowser::loadResource(int type, const QUrl& name) {
  if (type == QTextDocument::ImageResource && name.scheme() == QLatin1String("resource")) {
    const QImage picture = ResourcePicture(name);
    return picture.isNull() ? QVariant() : QVariant(picture);
  }
  return QTextBrowser::loadResource(type, name);
}

// ---------------------------------------------------------------------------------------------

CHelpWindow* CHelpWindow::Instance() {
  return g_helpWindow.data();
}

void CHelpWindow::Open(QWidget* owner, const QString& page) {
  InitHelpResources();
  if (!g_helpWindow) {
    g_helpWindow = new CHelpWindow(owner);
  }
  g_helpWindow->ShowPage(owner, page);
}

namespace {

// The help is a window of its own, and says so to a screen reader.
QAccessibleInterface* HelpWindowFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(CHelpWindow::staticMetaObject.className()) && object) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

CHelpWindow::CHelpWindow(QWidget* owner) : QWidget(WindowOf(owner), Qt::Window) {
  static const bool installed = [] {
    QAccessible::installFactory(HelpWindowFactory);
    return true;
  }();
  (void)installed;
  setObjectName(QStringLiteral("helpWindow"));
  setAttribute(Qt::WA_DeleteOnClose, false);  // closing hides it; the next Help brings it back
  setAttribute(Qt::WA_QuitOnClose, false);    // an open help window never keeps the program up

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  auto* bar = new QWidget(this);
  bar->setObjectName(QStringLiteral("helpButtons"));
  auto* buttons = new QHBoxLayout(bar);
  buttons->setContentsMargins(6, 4, 6, 4);
  buttons->setSpacing(4);
  auto makeButton = [&](const QString& name, const QString& text, QStyle::StandardPixmap icon) {
    auto* button = new QToolButton(bar);
    button->setObjectName(name);
    button->setText(text);
    button->setIcon(style()->standardIcon(icon));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    buttons->addWidget(button);
    return button;
  };
  backButton = makeButton(QStringLiteral("back"), tr("Back"), QStyle::SP_ArrowBack);
  forwardButton = makeButton(QStringLiteral("forward"), tr("Forward"), QStyle::SP_ArrowForward);
  contentsButton = makeButton(QStringLiteral("contents"), tr("Contents"), QStyle::SP_DirHomeIcon);
  buttons->addStretch(1);
  layout->addWidget(bar);
  auto* rule = new QFrame(this);
  rule->setFrameShape(QFrame::HLine);
  rule->setFrameShadow(QFrame::Sunken);
  layout->addWidget(rule);

  browser = new CHelpBrowser(this);
  browser->setObjectName(QStringLiteral("helpBrowser"));
  browser->setFrameShape(QFrame::NoFrame);
  browser->setSearchPaths({QStringLiteral(":/help")});
  layout->addWidget(browser, 1);

  backButton->setEnabled(false);
  forwardButton->setEnabled(false);
  connect(backButton, &QToolButton::clicked, browser, &QTextBrowser::backward);
  connect(forwardButton, &QToolButton::clicked, browser, &QTextBrowser::forward);
  connect(contentsButton, &QToolButton::clicked, this,
          [this] { browser->setSource(HelpPageUrl(QString::fromLatin1(kHelpContentsPage))); });
  connect(browser, &QTextBrowser::backwardAvailable, backButton, &QToolButton::setEnabled);
  connect(browser, &QTextBrowser::forwardAvailable, forwardButton, &QToolButton::setEnabled);
  connect(browser, &QTextBrowser::sourceChanged, this, [this] {
    browser->document()->setDocumentMargin(kPageMargin);  // a new page resets it
    const QString title = browser->documentTitle();
    setWindowTitle(title.isEmpty() ? tr("Help") : title);
  });

  auto* backKey = new QShortcut(QKeySequence::Back, this);
  connect(backKey, &QShortcut::activated, browser, &QTextBrowser::backward);
  auto* forwardKey = new QShortcut(QKeySequence::Forward, this);
  connect(forwardKey, &QShortcut::activated, browser, &QTextBrowser::forward);
  auto* closeKey = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  connect(closeKey, &QShortcut::activated, this, &QWidget::close);

  resize(720, 600);
  AttachTo(owner);
}

CHelpWindow::~CHelpWindow() {
  if (hostWindow) {
    hostWindow->removeEventFilter(this);
  }
}

void CHelpWindow::AttachTo(QWidget* owner) {
  QWidget* host = WindowOf(owner);
  if (hostWindow) {
    hostWindow->removeEventFilter(this);
  }
  hostWindow = host;
  if (parentWidget() != host) {
    const QRect place = geometry();
    const bool wasVisible = isVisible();
    setParent(host, Qt::Window);
    setGeometry(place);
    if (wasVisible) {
      show();
    }
  }
  if (hostWindow) {
    hostWindow->installEventFilter(this);
  }
}

void CHelpWindow::PlaceBeside(QWidget* owner) {
  QWidget* host = WindowOf(owner);
  const CScreenRoom room = ScreenRoomOf(host ? host : this);
  if (room.area.isEmpty()) {
    return;
  }
  // The whole window with its frame on the screen, beside its host (right, else left) where
  // the screen has room for it, else cascaded from the host's corner by a title bar's height,
  // so that the board stays in sight and the host's title bar can still be grabbed. Without a
  // host in sight it is centred on the screen.
  resize(size().boundedTo(room.ClientRoom()));
  QRect place(QPoint(0, 0), size().grownBy(room.frame));
  if (host && host->isVisible() && !host->isMinimized()) {
    const QRect around = host->frameGeometry();
    const int step = std::max(kCascadeStep, room.frame.top());
    if (around.right() + place.width() <= room.area.right()) {
      place.moveTopLeft(QPoint(around.right() + 1, around.top()));
    } else if (around.left() - place.width() >= room.area.left()) {
      place.moveTopLeft(QPoint(around.left() - place.width(), around.top()));
    } else {
      place.moveTopLeft(around.topLeft() + QPoint(step, step));
    }
  } else {
    place.moveCenter(room.area.center());
  }
  move(room.FrameInside(place));
}

void CHelpWindow::ShowPage(QWidget* owner, const QString& page) {
  InitHelpResources();
  const bool firstShow = !isVisible();
  if (owner && WindowOf(owner) != hostWindow) {
    AttachTo(owner);
  }
  const QUrl url = HelpPageUrl(page);
  if (browser->source() != url) {
    browser->setSource(url);
  }
  if (firstShow) {
    PlaceBeside(owner ? owner : hostWindow.data());
    show();
  }
  if (isMinimized()) {
    showNormal();
  }
  raise();
  activateWindow();
}

bool CHelpWindow::eventFilter(QObject* watched, QEvent* event) {
  // A host that goes away (a dialog that closes) would take this window with it: move over to
  // the window that owns the host and stay open.
  // A minimised host (a spontaneous hide) and a main window that closes keep it.
  if (watched == hostWindow && event->type() == QEvent::Hide && !event->spontaneous() &&
      parentWidget() == hostWindow) {
    QWidget* next = hostWindow->parentWidget() ? hostWindow->parentWidget()->window() : nullptr;
    if (next || hostWindow->isModal()) {
      AttachTo(next);
    }
  }
  return QWidget::eventFilter(watched, event);
}
