// SPDX-License-Identifier: MIT
// The chat window of remote play: a dock window of the main frame, captioned "Chat", that
// floats beside it or docks at its left or right edge. It shows a transcript and has one input;
// Enter sends the input to the other machine. Where it was (floating or docked, and its
// floating place) is kept in the settings.
#pragma once

#include <QDockWidget>
#include <QPlainTextEdit>

class QMainWindow;
class CEditControl;

class CChatBar : public QDockWidget {
  Q_OBJECT
 public:
  explicit CChatBar(QMainWindow* frame);

  QPlainTextEdit* Transcript() const { return transcript; }
  CEditControl* Input() const { return input; }

  // Adds a line; the transcript starts afresh once it holds more than 10000 characters, and
  // the newest line is the bottom one of ten visible lines.
  void AppendLine(const QString& line);
  // The first visible line of the transcript and the number of lines, as the view scrolls.
  int FirstVisibleLine() const;
  int LineCount() const;

  // The screen place that the settings keep: the top left corner of the floating frame.
  QPoint FramePlace() const;

 private:
  QPlainTextEdit* transcript = nullptr;
  CEditControl* input = nullptr;
};

// The one chat window, or null while there is none.
extern CChatBar* g_chatBar;

// Creates and shows the chat window in `frame` at its remembered place; nothing when it
// exists.
void OpenChatBarIn(QMainWindow* frame);
// Remembers its place in the settings and deletes it; nothing when there is none.
void CloseChatBarNow();
// Records the place of an open chat window in the settings (the main window's close does so
// before the settings are written).
void RememberChatBarPlace();
// Adds a line to the transcript of an open chat window, with "SendText.Wav" when asked; a line
// for a closed window is dropped.
void AppendChatLineNow(const char* text, bool playSound);
// "Toggle Chat Window".
void ToggleChatBar(QMainWindow* frame);
// Enter pressed in the main window or the floating chat window: sends the input as a chat
// line. Installed once on the application; the key goes on to its receiver as before.
void InstallChatKeyFilter(QMainWindow* frame);
