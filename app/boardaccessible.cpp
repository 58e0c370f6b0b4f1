// SPDX-License-Identifier: MIT
#include "app/boardaccessible.h"

#include "rules/movetext.h"

#include <QAccessibleWidget>
#include <QMap>
#include <QPointer>
#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "app/vantorelview.h"
#include "records/settings.h"

namespace {

// Turns the board into words and puts it before a screen reader as a Qt accessible table whose
// cells are the squares. The text functions work from the board they are given; a move is worked
// out by comparing a snapshot with the board after it. The accessible objects hold no position of
// their own but read g_board and g_settings when queried. BoardFactory makes the table for a view,
// and the table makes its cells as they are asked for. To tell a change, take SnapshotOf before
// altering the board, then call MoveAnnouncement, then NotifyBoardChanged.
int SideOf(int32_t code) {
  if (code == CELL_PLAYER || code == CELL_PLAYER_SELECTED) {
    return SIDE_PLAYER;
  }
  if (code == CELL_OPPONENT || code == CELL_OPPONENT_SELECTED) {
    return SIDE_OPPONENT;
  }
  return 0;
}

// The index runs row by row from the top left, and n must not be zero. With n 7, index 18 gives 18
// / 7 = 2 and 18 % 7 = 4: "row 3, column 5".
std::string Place(int index, int n) {
  return "row " + std::to_string(index / n + 1) + ", column " + std::to_string(index % n + 1);
}

std::string Count(int count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

const std::string& NameOf(const CSideNames& sides, int side) {
  return side == SIDE_PLAYER ? sides.player : sides.opponent;
}

// "You", "Opponent" or the name; lower case in the middle of a sentence.
std::string Who(const CSideNames& sides, int side, bool capital) {
  const std::string& name = NameOf(sides, side);
  if (!name.empty()) {
    return name;
  }
  if (side == SIDE_PLAYER) {
    return capital ? "You" : "you";
  }
  return capital ? "Opponent" : "opponent";
}

// "your", "opponent's" or "Ann's".
std::string Whose(const CSideNames& sides, int side, bool capital) {
  const std::string& name = NameOf(sides, side);
  if (!name.empty()) {
    return name + "'s";
  }
  if (side == SIDE_PLAYER) {
    return capital ? "Your" : "your";
  }
  return capital ? "Opponent's" : "opponent's";
}

std::string CellNameOf(int32_t code, int index, int n, const CSideNames& sides) {
  std::string what;
  switch (code) {
    case CELL_PLAYER:
    case CELL_OPPONENT:
      what = Whose(sides, SideOf(code), false) + " piece";
      break;
    case CELL_PLAYER_SELECTED:
    case CELL_OPPONENT_SELECTED:
      what = Whose(sides, SideOf(code), false) + " piece, selected";
      break;
    case CELL_POST:
      what = "post";
      break;
    case CELL_AVAILABLE:
      what = "empty, a move for the selected piece";
      break;
    case CELL_EVENTUAL:
      what = "empty, the move being made";
      break;
    default:
      what = "empty";
      break;
  }
  return Place(index, n) + ", " + what;
}

bool IsSelected(int32_t code) {
  return code == CELL_PLAYER_SELECTED || code == CELL_OPPONENT_SELECTED;
}

}  // namespace

CSideNames SideNamesOf(int32_t opponentMode, const std::string& playerName,
                       const std::string& opponentName) {
  // The names are used as a pair or not at all. Two equal names would give "Ann 3, Ann 2", which
  // does not tell the sides apart.
  if (!IsTwoAtThisMachine(opponentMode) || playerName.empty() || opponentName.empty() ||
      playerName == opponentName) {
    return {};
  }
  return {playerName, opponentName};
}

std::string CellName(const CBoard& board, int index, const CSideNames& sides) {
  if (board.size <= 0 || index < 0 || index >= board.CellCount()) {
    return std::string();
  }
  return CellNameOf(board.cells[index], index, board.size, sides);
}

CBoardSnapshot SnapshotOf(const CBoard& board) {
  CBoardSnapshot shot;
  shot.size = board.size;
  // The cells are copied, so the snapshot keeps the old position while the board changes. The max
  // keeps a negative count from putting the range's end before its start.
  shot.cells.assign(board.cells, board.cells + std::max(0, board.CellCount()));
  shot.sideToMove = board.sideToMove;
  shot.gameOver = board.gameOver;
  return shot;
}

std::string BoardState(const CBoard& board, const CSideNames& sides) {
  const std::string counts =
      Who(sides, SIDE_PLAYER, false) + " " + std::to_string(board.playerCount) + ", " +
      Who(sides, SIDE_OPPONENT, false) + " " + std::to_string(board.opponentCount);
  if (board.gameOver) {
    return "Game over: " + counts + ".";
  }
  std::string text = counts + ". " + Whose(sides, board.sideToMove, true) + " turn.";
  // The counts start in lower case to suit "Game over: "; here they open the sentence. The cast is
  // needed because toupper takes no negative char.
  text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

std::string HintAnnouncement(const CBoard& board, int from, int to) {
  const std::string move = DescribeMove(board, from, to);
  return move.empty() ? std::string() : "Hint: " + move + ".";
}

// Infers what happened from the two positions alone: each square's side before and after is
// compared, and the tallies decide between a selection, a move and nothing to tell. With n 7, a
// player's piece selected on 0, a new one on 8 and an opponent's piece turned on 9 give target 8,
// source -1 and converted 1: "You cloned from row 1, column 1 to row 2, column 2, 1 piece
// converted. ", then the board's state.
std::string MoveAnnouncement(const CBoardSnapshot& before, const CBoard& after,
                             const CSideNames& sides) {
  if (before.size != after.size || static_cast<int>(before.cells.size()) != after.CellCount()) {
    return std::string();  // another board altogether
  }
  const int n = after.size;
  // -1 means no new piece so far, -2 more than one. Once -2 it stays so, since only -1 can take an
  // index.
  int target = -1;
  int source = -1;
  int converted = 0;
  int selected = -1;
  int moves = 0;
  for (int i = 0; i < after.CellCount(); ++i) {
    const int was = SideOf(before.cells[i]);
    const int now = SideOf(after.cells[i]);
    if (was == 0 && now != 0) {
      target = target == -1 ? i : -2;  // more than one new piece: not a move
    } else if (was != 0 && now == 0) {
      source = i;
    } else if (was != 0 && now != 0 && was != now) {
      ++converted;
    }
    if (IsSelected(after.cells[i]) && !IsSelected(before.cells[i])) {
      selected = i;
    }
    moves += after.cells[i] == CELL_AVAILABLE ? 1 : 0;
  }
  // A selection is told only when no piece appeared, left or changed sides; a move in the same
  // change goes first.
  if (target == -1 && source == -1 && converted == 0 && selected >= 0) {
    return Who(sides, SideOf(after.cells[selected]), true) + " selected " + Place(selected, n) +
           ", " + Count(moves, "move", "moves") + ".";
  }
  // Covers both -1 and -2. A clone taken back, for instance, empties a square and fills none.
  if (target < 0) {
    return std::string();
  }
  // A move hands the turn to the other side, unless it ends the game; a piece that comes back
  // while its own side is still to move is a step back through the history.
  const int mover = SideOf(after.cells[target]);
  // A jump taken back looks just like a jump the other way, one square filled and one emptied, so
  // only the turn tells them apart.
  if (!after.gameOver && after.sideToMove == mover) {
    return std::string();
  }
  // A clone's piece is the one that was selected, when the selection was told before.
  int from = source;
  // A jump already has its source, so the loop does not start. For a clone it stops at the mover's
  // first square that was selected; with none, from stays -1 and the sentence leaves out where the
  // piece came from.
  for (int i = 0; from < 0 && i < after.CellCount(); ++i) {
    if (IsSelected(before.cells[i]) && SideOf(before.cells[i]) == mover) {
      from = i;
    }
  }
  std::string text = Who(sides, mover, true) + (source >= 0 ? " jumped " : " cloned ") +
                     (from >= 0 ? "from " + Place(from, n) + " " : std::string()) + "to " +
                     Place(target, n);
  text += converted == 0 ? ", no piece converted. "
                         : ", " + Count(converted, "piece", "pieces") + " converted. ";
  return text + BoardState(after, sides);
}

namespace {

TellingHook& Telling() {
  static TellingHook hook;
  return hook;
}

CSideNames CurrentSideNames() {
  return g_settings ? SideNamesOf(g_settings->opponentMode, g_settings->playerName,
                                  g_settings->opponentName)
                    : CSideNames{};
}

class CBoardTable;

// One square of the board, as a cell of the table.
class CCellAccessible : public QAccessibleInterface, public QAccessibleTableCellInterface {
 public:
  CCellAccessible(CVantorelView* view, int index) : view(view), index(index) {}

  // The view may be gone and the board may have shrunk since the cell was made: index 48 is valid
  // with 49 squares and not with 36. Methods here that read g_board ask this first;
  // CBoardTable::child keeps out a negative index.
  bool isValid() const override { return view && g_board && index < g_board->CellCount(); }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override { return view ? view->window()->windowHandle() : nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(view);
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QString text(QAccessible::Text t) const override;
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid()) {
      return QRect();
    }
    // cellRects are in the view's coordinates. The size is taken by subtraction, so right and
    // bottom count as just outside the square: left 10 and right 50 make a width of 40.
    const RECT& r = g_board->cellRects[index];
    return QRect(view->mapToGlobal(QPoint(r.left, r.top)),
                 QSize(r.right - r.left, r.bottom - r.top));
  }
  // A square is pressed to play, as a button; as a button, too, a screen reader says just this
  // square when the focus reaches it, not its whole row as it does in a table of data.
  QAccessible::Role role() const override { return QAccessible::Button; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.disabled = !isValid() || !view->isEnabled();
    s.selectable = true;
    if (isValid()) {
      s.focused = view->hasFocus() && view->FocusSquare() == index;
      s.selected = isSelected();
    }
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    return t == QAccessible::TableCellInterface ? static_cast<QAccessibleTableCellInterface*>(this)
                                                : nullptr;
  }

  bool isSelected() const override {
    return isValid() && (g_board->cells[index] == CELL_PLAYER_SELECTED ||
                         g_board->cells[index] == CELL_OPPONENT_SELECTED);
  }
  QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  // Counted from 0, while names count from 1: index 18 on a board of size 7 is column 4 here and
  // "column 5" in the text.
  int columnIndex() const override { return isValid() ? index % g_board->size : -1; }
  int rowIndex() const override { return isValid() ? index / g_board->size : -1; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

 private:
  QPointer<CVantorelView> view;
  int index;
};

// The view as a table of the board's squares. The cells are made when first asked for and
// live as long as the table; a cell beyond a smaller board is no longer valid.
class CBoardTable : public QAccessibleWidget, public QAccessibleTableInterface {
 public:
  explicit CBoardTable(CVantorelView* view) : QAccessibleWidget(view, QAccessible::Table) {}
  // The cells belong to no QObject whose end would remove them from Qt's registry, so the table
  // deletes them by their ids.
  ~CBoardTable() override {
    for (QAccessible::Id id : std::as_const(cells)) {
      QAccessible::deleteAccessibleInterface(id);
    }
  }

  CVantorelView* View() const { return static_cast<CVantorelView*>(widget()); }
  int Size() const { return g_board ? g_board->size : 0; }

  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      return QStringLiteral("Board");
    }
    if (t == QAccessible::Description) {
      return g_board ? QString::fromStdString(BoardState(*g_board, CurrentSideNames())) : QString();
    }
    return QAccessibleWidget::text(t);
  }
  // Zero without a board, which makes child return null and keeps selectedCells from touching
  // g_board.
  int childCount() const override { return Size() * Size(); }
  QAccessibleInterface* child(int index) const override {
    if (index < 0 || index >= childCount()) {
      return nullptr;
    }
    auto found = cells.constFind(index);
    if (found != cells.constEnd()) {
      return QAccessible::accessibleInterface(*found);
    }
    auto* cell = new CCellAccessible(View(), index);
    // From now on the same index gives the same object, so a screen reader meets one object per
    // square. The registry holds the cell, and the table its id.
    cells.insert(index, QAccessible::registerAccessibleInterface(cell));
    return cell;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (const auto* cell = const_cast<QAccessibleInterface*>(child)->tableCellInterface()) {
      return cell->rowIndex() * Size() + cell->columnIndex();
    }
    return -1;
  }
  QAccessibleInterface* focusChild() const override {
    return View()->hasFocus() ? child(View()->FocusSquare()) : nullptr;
  }
  QAccessibleInterface* childAt(int x, int y) const override {
    if (!g_board) {
      return nullptr;
    }
    // Screen coordinates come in, but HitTest is given the view's, those that rect maps from; a
    // negative result yields no cell.
    const QPoint at = View()->mapFromGlobal(QPoint(x, y));
    const int index = g_board->HitTest(at.x(), at.y());
    return index >= 0 ? child(index) : nullptr;
  }
  void* interface_cast(QAccessible::InterfaceType t) override {
    if (t == QAccessible::TableInterface) {
      return static_cast<QAccessibleTableInterface*>(this);
    }
    return QAccessibleWidget::interface_cast(t);
  }

  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QAccessibleInterface* cellAt(int row, int column) const override {
    const int n = Size();
    // The column is checked by itself because the index alone would hide the error: at size 7, row
    // 0 and column 7 make 7, the first square of the second row.
    return row >= 0 && row < n && column >= 0 && column < n ? child(row * n + column) : nullptr;
  }
  int selectedCellCount() const override { return static_cast<int>(selectedCells().size()); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> selected;
    for (int i = 0; i < childCount(); ++i) {
      if (g_board->cells[i] == CELL_PLAYER_SELECTED ||
          g_board->cells[i] == CELL_OPPONENT_SELECTED) {
        selected.append(child(i));
      }
    }
    return selected;
  }
  QString columnDescription(int column) const override {
    return QStringLiteral("column %1").arg(column + 1);
  }
  QString rowDescription(int row) const override { return QStringLiteral("row %1").arg(row + 1); }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return 0; }
  int columnCount() const override { return Size(); }
  int rowCount() const override { return Size(); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override { return {}; }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int) const override { return false; }
  // Selecting is playing: it happens through the board's keys, not through the table.
  bool selectRow(int) override { return false; }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override {}

  // The squares made so far whose contents differ from before are named anew.
  void NotifyNames(const CBoardSnapshot& before) const {
    if (!g_board) {
      return;
    }
    // On a board of another size each cell still on it is named anew, whatever it holds, as its
    // place can change: index 7 is row 2, column 1 at size 7 but row 1, column 8 at size 8.
    const bool same = before.size == g_board->size;
    for (auto it = cells.constBegin(); it != cells.constEnd(); ++it) {
      const int i = it.key();
      if (i < g_board->CellCount() && (!same || static_cast<size_t>(i) >= before.cells.size() ||
                                       before.cells[i] != g_board->cells[i])) {
        QAccessibleEvent named(View(), QAccessible::NameChanged);
        named.setChild(i);
        QAccessible::updateAccessibility(&named);
      }
    }
  }

 private:
  mutable QMap<int, QAccessible::Id> cells;
};

QString CCellAccessible::text(QAccessible::Text t) const {
  if (!isValid()) {
    return QString();
  }
  if (t == QAccessible::Name) {
    return QString::fromStdString(CellName(*g_board, index, CurrentSideNames()));
  }
  return QString();
}

// Serves twice: NextNotice finds the notices by it, and BoardFactory gives a plain widget that
// bears it the notification role.
constexpr char kNoticeName[] = "boardNotice";

// The notifications that tell what happened on the board: hidden children of the main window,
// taken in turn. A screen reader reads a notification's text some time after it is told of it,
// so each keeps its text until the others have been used: a move followed at once by the
// computer's selection is heard as two texts, not the second twice.
constexpr int kNotices = 16;

QWidget* NextNotice(CVantorelView* view) {
  QWidget* window = view->window();
  const QList<QWidget*> notices =
      window->findChildren<QWidget*>(kNoticeName, Qt::FindDirectChildrenOnly);
  // Shared by all windows and raised with each notice, so the smallest stamp marks the one used
  // longest ago.
  static quint64 told = 0;
  ++told;
  QWidget* notice = nullptr;
  if (notices.size() < kNotices) {
    notice = new QWidget(window);
    // Set before anything asks for the widget's accessible object, since BoardFactory knows a
    // notice by this name.
    notice->setObjectName(kNoticeName);
    notice->hide();
  } else {
    notice = *std::min_element(notices.begin(), notices.end(), [](QWidget* a, QWidget* b) {
      return a->property("told").toULongLong() < b->property("told").toULongLong();
    });
  }
  notice->setProperty("told", told);
  return notice;
}

QAccessibleInterface* BoardFactory(const QString& className, QObject* object) {
  if (className == QLatin1String(CVantorelView::staticMetaObject.className()) && object &&
      object->isWidgetType()) {
    return new CBoardTable(static_cast<CVantorelView*>(object));
  }
  // Qt offers the object's own class name and then those of its bases, so other widgets come here
  // as well; null leaves them to Qt's own choice.
  if (className == QLatin1String("QWidget") && object &&
      object->objectName() == QLatin1String(kNoticeName)) {
    return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
  }
  return nullptr;
}

}  // namespace

void SetTellingHook(TellingHook hook) {
  Telling() = std::move(hook);
}

// Must run before a view's accessible object is first asked for: NotifyBoardChanged casts that
// object to CBoardTable. Further calls do nothing.
void InstallBoardAccessibility() {
  static bool installed = false;
  if (!installed) {
    installed = true;
    QAccessible::installFactory(BoardFactory);
  }
}

void NotifyFocusSquare(CVantorelView* view, int index) {
  // While the focus is elsewhere, the event would draw the screen reader away from it.
  if (!view->hasFocus()) {
    return;
  }
  QAccessibleEvent event(view, QAccessible::Focus);
  event.setChild(index);
  QAccessible::updateAccessibility(&event);
}

void NotifyBoardChanged(CVantorelView* view, const CBoardSnapshot& before,
                        const std::string& announcement) {
  // The events reach a screen reader only while one listens.
  auto* table = static_cast<CBoardTable*>(QAccessible::queryAccessibleInterface(view));
  if (table == nullptr) {
    return;
  }
  if (!announcement.empty()) {
    // A notification that shows: a screen reader says it at once, whatever it follows. (The
    // window system's bridge hands a screen reader no text with a changed name or description,
    // only the object, so a change of the focus square's own text would not be heard.)
    QWidget* notice = NextNotice(view);
    // The name goes in before the event, so that it can be read once the event arrives. The widget
    // itself stays hidden; only the event says it shows.
    notice->setAccessibleName(QString::fromStdString(announcement));
    QAccessibleEvent shown(notice, QAccessible::ObjectShow);
    QAccessible::updateAccessibility(&shown);
    if (TellingHook& hook = Telling()) {
      hook(QAccessible::queryAccessibleInterface(notice));
    }
  }
  // Told with an empty announcement, too: a step back through the history can change the counts or
  // the turn though no sentence is said.
  QAccessibleEvent descriptionChanged(view, QAccessible::DescriptionChanged);
  QAccessible::updateAccessibility(&descriptionChanged);
  table->NotifyNames(before);
}
