// SPDX-License-Identifier: MIT
// The view: the controller of play. It paints the board, turns left clicks into board clicks,
// lets the computer move on its one-second tick and carries out the game commands.
#pragma once

#include <QBasicTimer>
#include <QRegion>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/boardaccessible.h"
#include "records/fileresult.h"
#include "rules/expert.h"
#include "rules/types.h"
#include "session/play.h"

class CBoardRenderer;

class CVantorelView : public QWidget {
  Q_OBJECT
 public:
  explicit CVantorelView(QWidget* parent = nullptr);
  ~CVantorelView() override;

  // Once per run: reads the settings file, builds the first board and its renderer, records the
  // starting position, sets the check marks and starts the timer.
  void OnInitialUpdate();

  // The game commands (menu and tool bar ids).
  void OnCommand(int id);
  // "Start New Game" (again false) and "Play Same Game Again" (again true): forfeits a game in
  // progress, then a new board, or the current game's start once more, for both machines.
  void OnGameStart(bool again);
  void OnGameMatch();
  void OnBoardDesigner();
  void OnTimerTick();
  // True while the Expert thinks on its worker thread.
  bool ExpertIsThinking() const { return expert.IsThinking(); }
  // "Hint": the Expert thinks for the side to move at this machine, then its piece and target
  // show as a selection with one mark for a moment, and the status bar says what the move does
  // (DescribeMove); the board, the history and the turn stay as they were. Only on a turn of a
  // person at this machine, live, and never in remote play.
  void OnHint();
  bool HintAvailable() const;
  // Greys the commands that can do nothing now: Hint (see above), Undo Move and Backward A
  // Move at the start of the history, Redo Move and Forward A Move at its end.
  void UpdateCommands() const;
  bool HintIsShown() const { return hintShown; }
  // Puts the board back as it was before the hint showed, takes its words from the status bar,
  // and stops a hint still being thought about.
  void EndHint();
  // The words of the hint last shown, while the status bar shows them.
  QString HintText() const { return hintText; }
  // How long the status bar keeps the hint's words.
  static constexpr int kHintTextMs = 6000;

  // Opens a match file as "Open A Match" does once its name is chosen; the whole view is
  // repainted either way. Says why when the file was not taken (nothing changed then).
  CFileResult OpenMatchFile(const std::string& path);
  // Applies a board design file as the designer's "Open" does once its name is chosen: the
  // look is read whole or not at all, then shown again on the board and in the status panes.
  CFileResult OpenBoardDesign(const std::string& path);

  // Replaces the renderer for the current board and client size, and marks the whole client
  // area to be painted.
  void RecreateRenderer();

  // Tells a screen reader what the last change of the board did, once: what (the command that
  // did it, such as "Move undone.") leads it when the board changed, and a new game leads it
  // in any case. Called before the score card opens at the end of a game, too.
  void AnnounceBoard(const std::string& what = {});

  // Starts the music of the first set-up, once.
  void StartMusic();
  // Has the document make the music player, when there is a document and it has none yet.
  void MakeMusicPlayer();
  // Ends play for good when the main window closes: no computer move after the settings are
  // written, even while a message about them shows.
  void StopTimer() { timer.stop(); }

  // The square the keyboard acts on (row * N + column, on the board), and whether its outline
  // shows: only while the view has the focus and the keyboard was used last, not the mouse.
  int FocusSquare() const;
  bool FocusShown() const { return keyboardUsed && hasFocus(); }
  // A new board, started here or by the other machine: the focus square goes to the top-left
  // square, and the window's title names no match.
  void OnNewBoard();
  // The window's title names the match file the game was opened from or saved to ("name.Mat -
  // Vantorel"); an empty path leaves the program's name alone.
  void NameMatch(const std::string& path);
  // The focus outline over a square (client coordinates): dark, light and dark rings inside
  // its edge, so that it shows on every colour and texture; whole logical pixels, crisp at
  // every scale, and wider on larger squares.
  static void DrawFocusOutline(QPainter& painter, const RECT& square);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void timerEvent(QTimerEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void enterEvent(QEnterEvent* event) override;

 private:
  // What follows a new board of this machine: its renderer, and the focus at the top left.
  std::function<void()> BoardMade();
  // After every paint that drew the board: the music of the first set-up follows it.
  void OnBoardPainted();
  // The player comes to the board (the pointer enters it, a key or a button is pressed): with
  // sound on, the sound libraries load and the audio output opens on the audio thread, once,
  // so that the first effect finds them ready. A game nobody has come to holds none of them.
  void PrepareSound();
  // Moves the focus square (or only shows it), repainting the squares it left and reached from
  // the finished image.
  void SetFocusSquare(int index, bool keyboard);
  // The repaints that follow a click or a key on the board.
  void AfterBoardInput();
  // Shows the hint's answer when it was thought for the position on the board.
  void ShowHint();
  // Puts back the cells the hint's mark covered.
  void RestoreHintCells();

  QBasicTimer timer;
  // The renderer (g_renderer): replaced whenever the board, the client size or the look
  // changes.
  std::unique_ptr<CBoardRenderer> renderer;
  bool musicPending = false;
  bool boardPainted = false;
  bool soundPrepared = false;
  int focusSquare = 0;
  bool keyboardUsed = false;
  // Squares to be repainted only for the focus outline: their cells are already drawn.
  QRegion focusRepaint;
  // The board as a screen reader was last told it, and what leads the next telling (a new
  // game or an opened match).
  CBoardSnapshot announced;
  std::string news;
  // The focus square is yet to be told after the view took the focus, and the last news told
  // while the board did not have it.
  bool focusToTell = false;
  std::string unheard;
  CExpertThinker expert;
  // The hint: its own thinker, a timer that looks for its answer, one that ends its showing,
  // and the cells it covered.
  CExpertThinker hintThinker;
  QBasicTimer hintPoll;
  QBasicTimer hintEnd;
  bool hintShown = false;
  const CBoard* hintBoard = nullptr;
  std::vector<int32_t> hintSavedCells;
  QString hintText;
};

extern CVantorelView* g_view;
