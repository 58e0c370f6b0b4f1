// SPDX-License-Identifier: MIT
#include "remote/chatbar.h"

#include <QApplication>
#include <QFile>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>

#include "platform/windows/dialogtemplate.h"
#include "platform/windows/resources.h"
#include "records/settings.h"
#include "remote/protocol.h"
#include "res/dialogs.h"
#include "res/pictures.h"
#include "rules/shell.h"
#include "session/globals.h"

CChatBar* g_chatBar = nullptr;

namespace {

// The content, in dialog units: transcript, input and the program's icon.
constexpr int kContentWidth = 91;
constexpr int kContentHeight = 119;
constexpr QRect kTranscriptUnits(5, 5, 80, 80);
constexpr QRect kInputUnits(35, 93, 50, 15);
constexpr QRect kIconUnits(5, 90, 20, 20);
constexpr int kInputLimit = 120;
constexpr int kTranscriptLimit = 10000;
constexpr int kVisibleLines = 10;

QRect Map(const CDialogUnits& units, const QRect& r) {
  return units.Map(r.x(), r.y(), r.width(), r.height());
}

}  // namespace

CChatBar::CChatBar(QMainWindow* frame) : QDockWidget(QStringLiteral("Chat"), frame) {
  setObjectName(QStringLiteral("chatBar"));
  setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
  setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable |
              QDockWidget::DockWidgetClosable);

  const QFont font = DialogFont();
  const CDialogUnits units = CDialogUnits::OfFont(font);
  auto* content = new QWidget(this);
  content->setFont(font);
  content->setFixedSize(units.X(kContentWidth), units.Y(kContentHeight));

  transcript = new QPlainTextEdit(content);
  transcript->setObjectName(QString::number(IDC_CHAT_TRANSCRIPT));
  transcript->setReadOnly(true);
  transcript->setAccessibleName("Chat Lines");
  transcript->setFrameStyle(QFrame::NoFrame);
  transcript->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  transcript->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  transcript->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Ten lines of the dialog font are always in view, whatever the font's leading.
  QRect transcriptRect = Map(units, kTranscriptUnits);
  const int tenLines = QFontMetrics(font).lineSpacing() * kVisibleLines +
                       2 * static_cast<int>(transcript->document()->documentMargin()) + 2;
  const int extra = std::max(0, tenLines - transcriptRect.height());
  transcriptRect.setHeight(transcriptRect.height() + extra);
  transcript->setGeometry(transcriptRect);
  content->setFixedHeight(content->height() + extra);

  input = new CEditControl(content);
  input->setObjectName(QString::number(IDC_CHAT_INPUT));
  input->setGeometry(Map(units, kInputUnits).translated(0, extra));
  input->SetLimit(kInputLimit);
  input->setAccessibleName("Chat Message");

  auto* icon = new QLabel(content);
  const QRect iconRect = Map(units, kIconUnits);
  const int side = std::min(iconRect.width(), iconRect.height());
  icon->setPixmap(LoadIconPixmap(IDI_PROGRAM, side));
  icon->setGeometry(iconRect.x(), iconRect.y() + extra, side, side);

  setWidget(content);
}

void CChatBar::AppendLine(const QString& line) {
  // VANTOREL_CHAT_LOG names a file that keeps every line shown, for whoever wants the
  // conversation afterwards (and for the end-to-end tests, which cannot read the screen's text).
  static const QString log = qEnvironmentVariable("VANTOREL_CHAT_LOG");
  if (!log.isEmpty()) {
    QFile file(log);
    if (file.open(QIODevice::Append | QIODevice::Text)) {
      file.write(line.toUtf8() + '\n');
    }
  }
  QString text = transcript->toPlainText();
  if (text.size() > kTranscriptLimit) {
    text.clear();
  }
  if (!text.isEmpty()) {
    text += '\n';
  }
  text += line;
  transcript->setPlainText(text);
  // The newest line at the bottom of the visible ones.
  QScrollBar* bar = transcript->verticalScrollBar();
  bar->setValue(bar->maximum());
}

int CChatBar::FirstVisibleLine() const {
  return transcript->cursorForPosition(QPoint(0, 0)).blockNumber();
}

int CChatBar::LineCount() const {
  return transcript->document()->blockCount();
}

QPoint CChatBar::FramePlace() const {
  return isFloating() ? frameGeometry().topLeft() : mapToGlobal(QPoint(0, 0));
}

void OpenChatBarIn(QMainWindow* frame) {
  if (g_chatBar || !frame) {
    return;
  }
  g_chatBar = new CChatBar(frame);
  frame->addDockWidget(Qt::RightDockWidgetArea, g_chatBar);
  CSettings* s = g_settings;
  // The input takes the keys at once: the board is played with the mouse.
  if (s && s->chatDocked != 0) {
    g_chatBar->show();
    g_chatBar->Input()->setFocus();
    return;
  }
  g_chatBar->setFloating(true);
  g_chatBar->show();
  if (s && s->chatX == 0 && s->chatY == 0) {
    // First opening: float at the main window's bottom right corner.
    const QRect main = frame->frameGeometry();
    const QSize bar = g_chatBar->frameGeometry().size();
    s->chatX = main.right() - bar.width() + 1;
    s->chatY = main.bottom() - bar.height() + 1;
  }
  if (s) {
    g_chatBar->move(s->chatX, s->chatY);
  }
  g_chatBar->Input()->setFocus();
}

void RememberChatBarPlace() {
  if (!g_chatBar || !g_settings) {
    return;
  }
  const QPoint place = g_chatBar->FramePlace();
  g_settings->chatX = place.x();
  g_settings->chatY = place.y();
  g_settings->chatDocked = g_chatBar->isFloating() ? 0 : 1;
}

void CloseChatBarNow() {
  if (!g_chatBar) {
    return;
  }
  RememberChatBarPlace();
  CChatBar* bar = g_chatBar;
  g_chatBar = nullptr;
  delete bar;
}

void AppendChatLineNow(const char* text, bool playSound) {
  if (!g_chatBar) {
    return;
  }
  if (playSound) {
    PlayWave("SendText.Wav", false);
  }
  g_chatBar->AppendLine(QString::fromUtf8(text));
}

void ToggleChatBar(QMainWindow* frame) {
  if (!g_chatBar) {
    OpenChatBarIn(frame);
    return;
  }
  const bool visible = g_chatBar->isVisible();
  CloseChatBarNow();
  if (!visible) {
    OpenChatBarIn(frame);
  }
}

namespace {

class CChatKeyFilter : public QObject {
 public:
  CChatKeyFilter(QMainWindow* frame, QObject* parent) : QObject(parent), frame(frame) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyRelease) {
      // A press that its receiver leaves is offered to the receiver's parents before its
      // release comes: from here on, any press is a new one.
      lastEvent = nullptr;
      lastWidget = nullptr;
      return false;
    }
    if (event->type() != QEvent::KeyPress || !g_chatBar || !watched->isWidgetType()) {
      return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) {
      return false;
    }
    // The same press offered to a parent of the widget that took it first: act once. A new
    // press may well be built at the address of the last one (on the stack), and may go to the
    // same widget again, so the parent must be a strict one and the time stamp the same.
    auto* widget = static_cast<QWidget*>(watched);
    if (key == lastEvent && key->timestamp() == lastTimestamp && lastWidget &&
        widget != lastWidget && widget->isAncestorOf(lastWidget)) {
      return false;
    }
    QWidget* window = widget->window();
    if (window != frame && window != g_chatBar) {
      return false;  // Enter in a dialog belongs to the dialog
    }
    lastEvent = key;
    lastTimestamp = key->timestamp();
    lastWidget = widget;
    const QByteArray input = g_chatBar->Input()->text().toUtf8();
    g_chatBar->Input()->clear();
    SendChatLine(input.constData());
    // The press is the chat's: it goes no further, so the board (where Enter is a click on the
    // focus square) never takes the same press as well.
    return true;
  }

 private:
  QMainWindow* frame;
  const QKeyEvent* lastEvent = nullptr;
  quint64 lastTimestamp = 0;
  QPointer<QWidget> lastWidget;
};

}  // namespace

void InstallChatKeyFilter(QMainWindow* frame) {
  qApp->installEventFilter(new CChatKeyFilter(frame, frame));
}
