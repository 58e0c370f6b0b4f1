// SPDX-License-Identifier: MIT
#include "presentation/designerdlg.h"

#include <qdrawutil.h>
#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QSlider>
#include <QStyleOptionComboBox>
#include <QStylePainter>
#include <algorithm>
#include <vector>

#include "platform/windows/colorchooser.h"
#include "platform/windows/drawcontext.h"
#include "platform/windows/filedialogs.h"
#include "presentation/texture.h"
#include "records/boardstyle.h"
#include "records/designfile.h"
#include "records/filereport.h"
#include "records/settings.h"
#include "res/dialogs.h"
#include "rules/shell.h"
#include "rules/types.h"
#include "session/globals.h"

namespace {

// Each colour button with its material list (0 for none) and the entry kind they edit. Piece
// colours show in the status bar panes too.
struct ColorControl {
  // Id of the template button. OnClicked, eventFilter and WatchColorButtons find the row by it.
  int buttonId;
  int listId;
  // Index into g_style->entries, so one row ties a button and its list to the style entry they
  // both edit.
  int kind;
  bool showsInStatusPanes;
};

// Clicks, painting, list callbacks and the showing of a loaded style look their controls up here.
// A row with list 0 has a colour but no material list, so code that goes from a row to its list
// must cope with there being none.
constexpr ColorControl kColorControls[] = {
    {IDC_PLAYER_PIECE_COLOR, 0, STYLE_PLAYER_PIECE, true},
    {IDC_PLAYER_SQUARE_COLOR, IDC_PLAYER_SQUARE_LIST, STYLE_PLAYER_SQUARE, false},
    {IDC_OPPONENT_PIECE_COLOR, 0, STYLE_OPPONENT_PIECE, true},
    {IDC_OPPONENT_SQUARE_COLOR, IDC_OPPONENT_SQUARE_LIST, STYLE_OPPONENT_SQUARE, false},
    {IDC_EMPTY_SQUARE_COLOR, IDC_EMPTY_SQUARE_LIST, STYLE_EMPTY_SQUARE, false},
    {IDC_POST_SQUARE_COLOR, IDC_POST_SQUARE_LIST, STYLE_POST_SQUARE, false},
    {IDC_AVAILABLE_MOVE_COLOR, IDC_AVAILABLE_MOVE_LIST, STYLE_AVAILABLE_MOVE, false},
    {IDC_EVENTUAL_MOVE_COLOR, IDC_EVENTUAL_MOVE_LIST, STYLE_EVENTUAL_MOVE, false},
};

const CFileChooser kSaveDesign{"Save Board Design", "*.Brd", "Brd", "Board designs"};
const CFileChooser kOpenDesign{"Open Board Design", "*.Brd", "Brd", "Board designs"};

constexpr int kLabelInset = 5;  // the labels keep this far from the right edge
// The slider's positions 1, 2, ... are the board sizes from the smallest up, in steps of 2.
constexpr int kMaxSliderPosition = (MAX_BOARD_SIZE - MIN_BOARD_SIZE) / 2 + 1;

// The flag `true` asks Qt for a sunken line, one pixel wide with no middle line; DrawBumpEdge
// passes `false` for the raised counterpart.
void DrawEtchedEdge(QPainter& painter, const QRect& r, const QPalette& palette) {
  qDrawShadeRect(&painter, r, palette, true, 1, 0);
}

void DrawBumpEdge(QPainter& painter, const QRect& r, const QPalette& palette) {
  qDrawShadeRect(&painter, r, palette, false, 1, 0);
}

void DrawRightLabel(QPainter& painter, const QRect& r, const QPalette& palette, const char* text) {
  painter.setPen(palette.color(QPalette::ButtonText));
  painter.drawText(r.adjusted(0, 0, -kLabelInset, 0), Qt::AlignRight | Qt::AlignVCenter,
                   QString::fromLatin1(text));
}

// One item of a material list: grey with "Materials", covered by the centre of the tile when
// there is one, inside an etched edge.
void PaintMaterialItem(QPainter& painter, const QRect& r, int material, const QPalette& palette) {
  // Grey and label are drawn first and unconditionally, so they remain visible when there is no
  // valid material, no style or no loaded texture.
  painter.fillRect(r, QColor(0xC0, 0xC0, 0xC0));
  DrawRightLabel(painter, r, palette, "Materials");
  // The range check comes before the array access, so -1 (no selection) falls through to the plain
  // grey face.
  if (material >= 0 && material < MATERIAL_COUNT && g_style && g_texture && g_texture->bitmap &&
      !g_texture->bitmap->IsNull()) {
    const TileRect& tile = g_style->tileRects[material];
    // Cuts a piece of the item's size from the middle of the tile, without scaling. With a
    // 240-pixel tile, an item 100 wide and 30 high takes columns 70 to 169 and rows 105 to 134 of
    // the tile.
    const QRect source(tile.x + kTileSize / 2 - r.width() / 2,
                       tile.y + kTileSize / 2 - r.height() / 2, r.width(), r.height());
    painter.drawImage(r.topLeft(), g_texture->bitmap->ImageFor(source), source);
  }
  DrawEtchedEdge(painter, r, palette);
}

class CMaterialItemDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    // The painter is shared with the rest of the view, so the pen set for the label must not leak
    // out to the next item.
    painter->save();
    // The tile number is the item data that OnInitDialog passes to addItem, which Qt stores under
    // Qt::UserRole.
    PaintMaterialItem(*painter, option.rect, index.data(Qt::UserRole).toInt(), option.palette);
    if (option.state & QStyle::State_Selected) {
      // The raised edge goes over the etched one that PaintMaterialItem has just drawn; it is the
      // selected item's only mark, since no highlight colour is used.
      DrawBumpEdge(*painter, option.rect, option.palette);
    }
    painter->restore();
  }

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const override {
    return QSize(option.rect.width(), CMaterialList::ITEM_HEIGHT);
  }
};

// The size slider as a screen reader should hear it: its value is the board size, 8 to 32 in
// steps of 2, not the slider's position.
class CSizeSliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit CSizeSliderAccessible(QSlider* slider)
      : QAccessibleWidget(slider, QAccessible::Slider) {}

  QSlider* Slider() const { return static_cast<QSlider*>(widget()); }
  void* interface_cast(QAccessible::InterfaceType t) override {
    // The cast has to happen before the conversion to void*: with two base classes the value
    // interface lies at another address than the object itself, and Qt reads the pointer as
    // exactly that interface.
    return t == QAccessible::ValueInterface ? static_cast<QAccessibleValueInterface*>(this)
                                            : QAccessibleWidget::interface_cast(t);
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      const int32_t size = CBoardDesignerDlg::SizeOfSliderPosition(Slider()->value());
      // One arg() call replaces both places marked %1, so size 10 reads "10 by 10".
      return QString("%1 by %1").arg(size);
    }
    return QAccessibleWidget::text(t);
  }
  QVariant currentValue() const override {
    return CBoardDesignerDlg::SizeOfSliderPosition(Slider()->value());
  }
  void setCurrentValue(const QVariant& value) override {
    // Takes a board size, not a position: 16 moves the slider to position 5. The slider then emits
    // valueChanged as for a user's move, which keeps the label below it in step.
    Slider()->setValue(CBoardDesignerDlg::SliderPositionOfSize(value.toInt()));
  }
  QVariant maximumValue() const override { return MAX_BOARD_SIZE; }
  QVariant minimumValue() const override { return MIN_BOARD_SIZE; }
  QVariant minimumStepSize() const override { return 2; }
};

// A material list as a screen reader should hear it: named by what it colours, its value the
// tile chosen (a list of Qt's own takes its chosen text for its name on this system).
class CMaterialListAccessible : public QAccessibleWidget {
 public:
  explicit CMaterialListAccessible(CMaterialList* list)
      : QAccessibleWidget(list, QAccessible::ComboBox) {}

  CMaterialList* List() const { return static_cast<CMaterialList*>(widget()); }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) {
      return List()->currentIndex() < 0 ? QString("None") : List()->currentText();
    }
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    // The popup action is put before the widget's own, and doAction handles it itself; other
    // actions go to the base class.
    return QStringList{showMenuAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == showMenuAction()) {
      List()->showPopup();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

// Qt asks this for each class name from the object's own class up through its bases. Null means
// "not mine" and lets Qt go on to other factories or the base class, so unrelated widgets keep
// their usual interfaces.
QAccessibleInterface* DesignerFactory(const QString& className, QObject* object) {
  // The class name alone would catch any slider in the program; the object name, which holds the
  // control id, narrows it to the board size slider.
  if (className == QLatin1String("QSlider") && object &&
      object->objectName() == QString::number(IDC_BOARD_SIZE)) {
    return new CSizeSliderAccessible(static_cast<QSlider*>(object));
  }
  if (className == QLatin1String(CMaterialList::staticMetaObject.className()) && object) {
    return new CMaterialListAccessible(static_cast<CMaterialList*>(object));
  }
  return nullptr;
}

}  // namespace

CMaterialList::CMaterialList(QWidget* parent) : QComboBox(parent) {
  setItemDelegate(new CMaterialItemDelegate(this));
  // A choice made with the keys or the wheel on the closed list counts as well.
  connect(this, &QComboBox::activated, this, [this] {
    // A click in the open list also emits activated, but popupOpen is still set then because
    // CloseUp is queued. The test leaves that case to CloseUp, so one choice does not run the
    // callback twice.
    if (!popupOpen && closedUp) {
      closedUp();
    }
  });
}

void CMaterialList::showPopup() {
  // Tells the activated handler and hidePopup that the list is really open; it stays set until
  // CloseUp runs.
  popupOpen = true;
  QComboBox::showPopup();
}

void CMaterialList::hidePopup() {
  QComboBox::hidePopup();
  // hidePopup can be called on a list that is not open, or again before the queued call has run.
  // The two flags reduce this to one CloseUp for each opening.
  if (popupOpen && !closePending) {
    // A click on an item hides the popup before the list takes the new selection.
    closePending = true;
    // The queued call runs from the event loop, after the click has been handled, so
    // currentIndex() is already the new choice when closedUp reads it.
    QMetaObject::invokeMethod(this, &CMaterialList::CloseUp, Qt::QueuedConnection);
  }
}

void CMaterialList::CloseUp() {
  // Both flags are cleared before the callback, so a popup opened from within closedUp is tracked
  // afresh and not wiped out afterwards.
  closePending = false;
  popupOpen = false;
  if (closedUp) {
    closedUp();
  }
}

void CMaterialList::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionComboBox option;
  initStyleOption(&option);
  // The face shows a picture of the tile, so the style gets no text or icon to draw; the item text
  // still serves screen readers.
  option.currentText.clear();
  option.currentIcon = QIcon();
  painter.drawComplexControl(QStyle::CC_ComboBox, option);
  // Only the edit field is painted over, which leaves the style's frame and arrow visible around
  // it.
  const QRect face =
      style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
  const int index = currentIndex();
  // An index of -1 is passed on as material -1, which gives the grey face with "Materials".
  PaintMaterialItem(painter, face, index < 0 ? -1 : itemData(index).toInt(), palette());
}

CBoardDesignerDlg::CBoardDesignerDlg(QWidget* parent)
    : CTemplateDialog(kBoardDesignerTemplate, parent) {
  // A function-local static, so the factory is installed by the first dialog built and not again
  // by later ones; it then serves the whole application.
  static const bool installed = [] {
    QAccessible::installFactory(DesignerFactory);
    return true;
  }();
  (void)installed;
  // Keeps the title but takes away the system menu, help and close buttons.
  // Qt::CustomizeWindowHint is what lets single title bar hints be turned off.
  setWindowFlags(
      (windowFlags() | Qt::CustomizeWindowHint | Qt::WindowTitleHint) &
      ~(Qt::WindowSystemMenuHint | Qt::WindowContextHelpButtonHint | Qt::WindowCloseButtonHint));
  // The steps depend on their order: OrderTabs and NameControls look up the lists and use
  // `slider`, so these must have been created before.
  WatchColorButtons();
  for (const DlgExtraItem& item : kBoardDesignerLists) {
    AddMaterialList(item);
  }
  AddSizeSlider();
  OrderTabs();
  NameControls();
}

void CBoardDesignerDlg::NameControls() {
  static constexpr struct {
    int button;
    int list;
    const char* what;
  } kNames[] = {
      {IDC_PLAYER_PIECE_COLOR, 0, "Player Pieces"},
      {IDC_PLAYER_SQUARE_COLOR, IDC_PLAYER_SQUARE_LIST, "Player Squares"},
      {IDC_OPPONENT_PIECE_COLOR, 0, "Opponent Pieces"},
      {IDC_OPPONENT_SQUARE_COLOR, IDC_OPPONENT_SQUARE_LIST, "Opponent Squares"},
      {IDC_EMPTY_SQUARE_COLOR, IDC_EMPTY_SQUARE_LIST, "Empty Squares"},
      {IDC_POST_SQUARE_COLOR, IDC_POST_SQUARE_LIST, "Post Squares"},
      {IDC_AVAILABLE_MOVE_COLOR, IDC_AVAILABLE_MOVE_LIST, "Available Moves"},
      {IDC_EVENTUAL_MOVE_COLOR, IDC_EVENTUAL_MOVE_LIST, "Eventual Move"},
  };
  for (const auto& name : kNames) {
    // A control that is not found is skipped, so the table may name an id the template lacks.
    if (QWidget* button = Item(name.button)) {
      button->setAccessibleName(QString("%1 Color").arg(name.what));
    }
    if (name.list != 0) {
      if (auto* list = findChild<QWidget*>(QString::number(name.list))) {
        list->setAccessibleName(QString("%1 Material").arg(name.what));
      }
    }
  }
  slider->setAccessibleName("Board Size");
  // The shapes, for a screen reader, say whose pieces they shape.
  static constexpr std::pair<int, const char*> kShapes[] = {
      {IDC_PLAYER_ROUND, "Player Pieces Round"},   {IDC_PLAYER_CUBE, "Player Pieces Cube"},
      {IDC_PLAYER_HIDE, "Player Pieces Hide"},     {IDC_OPPONENT_ROUND, "Opponent Pieces Round"},
      {IDC_OPPONENT_CUBE, "Opponent Pieces Cube"}, {IDC_OPPONENT_HIDE, "Opponent Pieces Hide"},
  };
  for (const auto& [id, name] : kShapes) {
    if (QWidget* radio = Item(id)) {
      radio->setAccessibleName(name);
    }
  }
}

void CBoardDesignerDlg::WatchColorButtons() {
  for (const ColorControl& control : kColorControls) {
    if (QWidget* button = Item(control.buttonId)) {
      // From here on the paint events of these buttons pass through eventFilter, which draws the
      // face instead of the button.
      button->installEventFilter(this);
    }
  }
}

void CBoardDesignerDlg::AddMaterialList(const DlgExtraItem& item) {
  auto* list = new CMaterialList(this);
  // The id as object name is the key by which MaterialList and NameControls find the list again.
  list->setObjectName(QString::number(item.id));
  list->setFont(font());
  FitToOneItemFace(list, Units().Map(item.x, item.y, item.w, item.h));
  for (const ColorControl& control : kColorControls) {
    if (control.listId == item.id) {
      // The id and kind are captured by value, so the callback does not hold on to the loop's
      // references after this method returns.
      list->closedUp = [this, id = item.id, kind = control.kind] { OnMaterialCloseUp(id, kind); };
    }
  }
}

// Measures how much of the height the current style uses for its frame, then sizes the closed list
// so that the field inside the frame is exactly ITEM_HEIGHT high.
void CBoardDesignerDlg::FitToOneItemFace(CMaterialList* list, const QRect& area) {
  // The closed face is one item high, whatever frame the style draws around it.
  list->setGeometry(area);
  QStyleOptionComboBox option;
  option.initFrom(list);
  option.rect = QRect(QPoint(0, 0), area.size());
  const int field =
      list->style()
          ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, list)
          .height();
  // For example, an area 200 high with a field of 192 has a frame of 8, so the face is 8 + 30 = 38
  // high. The remaining 162 pixels hold 162 / 30 = 5 items; an area of 120 would leave room for 2,
  // raised to 3.
  const int faceHeight = area.height() - field + CMaterialList::ITEM_HEIGHT;
  list->setGeometry(area.x(), area.y(), area.width(), faceHeight);
  // The rest of the template's area holds the open list's items, three at least.
  list->setMaxVisibleItems(std::max(3, (area.height() - faceHeight) / CMaterialList::ITEM_HEIGHT));
}

// Creates the slider and its labels but gives it no range or value: OnInitDialog does that, once
// the settings are to be shown.
void CBoardDesignerDlg::AddSizeSlider() {
  slider = new QSlider(Qt::Horizontal, this);
  slider->setObjectName(QString::number(kBoardDesignerSlider.id));
  slider->setTickPosition(QSlider::TicksBelow);
  slider->setTickInterval(1);
  slider->setPageStep(2);
  const QRect area = Units().Map(kBoardDesignerSlider.x, kBoardDesignerSlider.y,
                                 kBoardDesignerSlider.w, kBoardDesignerSlider.h);
  slider->setGeometry(area);
  // Below it the sizes at its ends and the size it shows; the box's Alt key reaches it.
  const QRect row(area.left(), area.bottom() + 1, area.width(), Units().Y(9));
  const struct {
    QString text;
    Qt::Alignment alignment;
  } marks[] = {{QString::number(MIN_BOARD_SIZE), Qt::AlignLeft},
               {QString(), Qt::AlignHCenter},
               {QString::number(MAX_BOARD_SIZE), Qt::AlignRight}};
  for (const auto& mark : marks) {
    auto* label = new QLabel(mark.text, this);
    label->setFont(font());
    label->setAlignment(mark.alignment | Qt::AlignTop);
    // The three labels share one rectangle and are kept apart only by their alignment.
    label->setGeometry(row);
    HideFromScreenReaders(label);  // the slider says its value itself
    // The mark without text is the middle one; it is kept so that the size can be written into it
    // later.
    if (mark.text.isEmpty()) {
      sizeShown = label;
    }
  }
  connect(slider, &QSlider::valueChanged, this, [this](int position) {
    // The signal carries a position, so it is converted first: position 5 shows "16 x 16".
    const int32_t size = SizeOfSliderPosition(position);
    sizeShown->setText(QString("%1 x %1").arg(size));
  });
  for (QGroupBox* box : findChildren<QGroupBox*>()) {
    // The title still contains its ampersand, so the search text must include it at the same place
    // as the template does.
    if (box->title().contains("Si&ze")) {
      GiveBoxKeyTo(box, slider);
    }
  }
}

void CBoardDesignerDlg::OrderTabs() {
  // The template's controls, each extra right after the control it follows.
  std::vector<QWidget*> order;
  // Appends the extras whose `after` names this control. It is called only for controls that take
  // the Tab key, so an extra must name such a control to get its place in the chain.
  auto follow = [&](int id) {
    for (const DlgExtraItem& item : kBoardDesignerLists) {
      if (item.after == id) {
        order.push_back(MaterialList(item.id));
      }
    }
    if (kBoardDesignerSlider.after == id) {
      order.push_back(slider);
    }
  };
  for (const DlgItem& item : kBoardDesignerTemplate.items) {
    if (QWidget* widget = Item(item.id); widget && (widget->focusPolicy() & Qt::TabFocus)) {
      order.push_back(widget);
      follow(item.id);
    }
  }
  // Links each widget to the one before it; starting at 1 also makes an empty or single-entry
  // order do nothing.
  for (size_t i = 1; i < order.size(); ++i) {
    setTabOrder(order[i - 1], order[i]);
  }
}

// Returns null when no direct child list has the id. ShowStyleInControls relies on this for rows
// whose list id is 0.
CMaterialList* CBoardDesignerDlg::MaterialList(int id) const {
  return findChild<CMaterialList*>(QString::number(id), Qt::FindDirectChildrenOnly);
}

int CBoardDesignerDlg::SliderPositionOfSize(int32_t size) {
  // Size 8 gives 1, 10 gives (10 - 8) / 2 + 1 = 2 and 30 gives 12. The largest size, 32, and any
  // odd or out-of-range value fall through to the last position, 13.
  if (size >= MIN_BOARD_SIZE && size < MAX_BOARD_SIZE && size % 2 == 0) {
    return (size - MIN_BOARD_SIZE) / 2 + 1;
  }
  return kMaxSliderPosition;
}

int32_t CBoardDesignerDlg::SizeOfSliderPosition(int position) {
  // The inverse: position 1 gives 8, 5 gives 8 + 2 * 4 = 16 and 12 gives 30. Position 13, like any
  // position outside the range, gives 32.
  if (position >= 1 && position <= kMaxSliderPosition - 1) {
    return MIN_BOARD_SIZE + 2 * (position - 1);
  }
  return MAX_BOARD_SIZE;
}

bool CBoardDesignerDlg::OnInitDialog() {
  CTemplateDialog::OnInitDialog();
  for (const DlgExtraItem& item : kBoardDesignerLists) {
    CMaterialList* list = MaterialList(item.id);
    // Emptied first, so that running the initialisation again does not add the tiles twice.
    list->clear();
    // The tiles have no names of their own: a screen reader hears their numbers.
    for (int i = 0; i < MATERIAL_COUNT; ++i) {
      // Tiles are added in order, so an item's index equals its tile number, which
      // ShowStyleInControls relies on. The spoken number starts at 1: tile 0 is "Material 1".
      list->addItem(QString("Material %1").arg(i + 1), i);
    }
  }
  // Must follow the filling: an index cannot be selected in an empty list, and Qt selects the
  // first item added to one, which this call replaces with the style's own material or with none.
  ShowStyleInControls();
  slider->setRange(1, kMaxSliderPosition);
  slider->setValue(SliderPositionOfSize(g_settings->boardSize));
  // setValue emits valueChanged only when the value really changes, so the label is written here
  // as well.
  sizeShown->setText(QString("%1 x %1").arg(SizeOfSliderPosition(slider->value())));
  // Enter is "Done", as it says, not the colour chooser of the first button.
  if (QWidget* done = Item(IDOK)) {
    done->setFocus(Qt::OtherFocusReason);
  }
  return false;
}

void CBoardDesignerDlg::DoDataExchange(CDataExchange& dx) {
  // Each group is named by its first button; the choice is the checked button's place in the
  // group.
  dx.Radio(IDC_PLAYER_ROUND, playerShapeChoice);
  dx.Radio(IDC_OPPONENT_ROUND, opponentShapeChoice);
}

void CBoardDesignerDlg::OnOK() {
  // The slider's size reaches the settings only here, so moving the slider alone does not alter
  // them.
  g_settings->boardSize = SizeOfSliderPosition(slider->value());
  CTemplateDialog::OnOK();
}

void CBoardDesignerDlg::OnClicked(int id) {
  for (const ColorControl& control : kColorControls) {
    if (control.buttonId == id) {
      OnColorButton(id, control.kind);
      return;
    }
  }
  // One range test covers both shape groups, so the six ids must stay consecutive, the player's
  // three before the opponent's.
  if (id >= IDC_PLAYER_ROUND && id <= IDC_OPPONENT_HIDE) {
    OnShape(id);
  } else if (id == IDC_DESIGN_OPEN) {
    OnOpen();
  } else if (id == IDC_DESIGN_SAVE) {
    OnSave();
  }
}

bool CBoardDesignerDlg::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint) {
    for (const ColorControl& control : kColorControls) {
      if (Item(control.buttonId) == watched) {
        PaintColorButton(static_cast<QWidget*>(watched), control.kind);
        // Returning true stops the event here; otherwise the button would paint its normal face
        // over this one.
        return true;
      }
    }
  }
  return CTemplateDialog::eventFilter(watched, event);
}

// Besides drawing the face, this keeps the list beside the button in step: when the entry has no
// material, the list loses its selection. Choosing a colour therefore needs no list code in
// OnColorButton, as the repaint reaches this point.
void CBoardDesignerDlg::PaintColorButton(QWidget* button, int kind) {
  const StyleEntry& entry = g_style->entries[kind];
  if (entry.material == MATERIAL_NONE) {
    for (const ColorControl& control : kColorControls) {
      if (control.kind == kind && control.listId != 0) {
        if (CMaterialList* list = MaterialList(control.listId);
            list && list->currentIndex() != -1) {
          list->setCurrentIndex(-1);
        }
      }
    }
  }
  QPainter painter(button);
  const QRect r = button->rect();
  painter.fillRect(r, QColorOf(entry.color));
  // The caption appears while a material is in use, when the colour filling the button is not what
  // the squares show.
  if (entry.material != MATERIAL_NONE) {
    painter.setFont(font());
    DrawRightLabel(painter, r, palette(), "Colors");
  }
  DrawEtchedEdge(painter, r, palette());
}

void CBoardDesignerDlg::OnColorButton(int buttonId, int kind) {
  StyleEntry& entry = g_style->entries[kind];
  const std::optional<uint32_t> chosen = AskColor(this, entry.color, entry.customColors);
  // A cancelled chooser ends here, before the style's colour is set or anything is repainted.
  if (!chosen) {
    return;
  }
  g_style->SetColor(kind, *chosen);
  // Sent before the repaint, so that whoever shows the board can take up the new look before it is
  // drawn.
  emit LookChanged();
  RefreshAll();
  // The status panes show the piece colours, so changes to square colours do not need to redraw
  // them.
  if (buttonId == IDC_PLAYER_PIECE_COLOR || buttonId == IDC_OPPONENT_PIECE_COLOR) {
    RefreshStatusPanes();
  }
}

void CBoardDesignerDlg::OnMaterialCloseUp(int listId, int kind) {
  const CMaterialList* list = MaterialList(listId);
  const int selection = list->currentIndex();
  // The list can be closed while it has no selection; the entry then keeps its colour. Closing it
  // on the tile already selected sets that same tile again.
  if (selection < 0) {
    return;
  }
  g_style->SetMaterial(kind, list->itemData(selection).toInt());
  emit LookChanged();
  RefreshAll();
}

void CBoardDesignerDlg::OnShape(int id) {
  if (id <= IDC_PLAYER_HIDE) {
    // The distance from the group's first id is the shape value, so the buttons must follow the
    // order of the shape constants.
    g_style->playerShape = id - IDC_PLAYER_ROUND;
  } else {
    g_style->opponentShape = id - IDC_OPPONENT_ROUND;
  }
  RefreshAll();
}

void CBoardDesignerDlg::OnSave() {
  const std::optional<std::string> path = AskSaveFileName(this, kSaveDesign);
  if (!path) {
    return;
  }
  // The result is handed on whether or not the save worked; telling the two apart is left to
  // ReportFileFailure.
  ReportFileFailure(this, kDesignNotSaved, SaveDesignFile(path->c_str(), *g_style));
}

void CBoardDesignerDlg::OnOpen() {
  const std::optional<std::string> path = AskOpenFileName(this, kOpenDesign);
  if (!path) {
    return;
  }
  // A file that cannot be read whole leaves the look as it was; it is shown again anyway, and
  // the user is told why it was refused. The board and the status panes show it first, then
  // the dialog's own controls.
  const CFileResult opened = OpenDesignFile(path->c_str(), *g_style);
  emit LookChanged();
  RepaintWholeView();
  RefreshStatusPanes();
  ShowStyleInControls();
  g_dirtyRect = RECT{0, 0, width(), height()};
  repaint();
  RepaintWholeView();
  // Reported last, so the message appears once the board and the dialog have been redrawn.
  ReportFileFailure(this, kDesignNotOpened, opened);
}

void CBoardDesignerDlg::ShowStyleInControls() {
  for (const ColorControl& control : kColorControls) {
    if (CMaterialList* list = MaterialList(control.listId)) {
      const int32_t material = g_style->entries[control.kind].material;
      // A material outside the tile range selects nothing. Setting the index from code does not
      // emit activated, so closedUp is not called and the style is not written back while it is
      // being shown.
      list->setCurrentIndex(material >= 0 && material < MATERIAL_COUNT ? material : -1);
    }
  }
  const struct {
    int firstId;
    int32_t shape;
  } groups[] = {{IDC_PLAYER_ROUND, g_style->playerShape},
                {IDC_OPPONENT_ROUND, g_style->opponentShape}};
  for (const auto& group : groups) {
    const std::vector<QAbstractButton*> buttons = RadioGroup(group.firstId);
    for (size_t i = 0; i < buttons.size(); ++i) {
      // Button i of a group stands for shape i, the same mapping that OnShape uses in the other
      // direction.
      SetChecked(group.firstId + static_cast<int>(i), static_cast<int32_t>(i) == group.shape);
    }
  }
}

void CBoardDesignerDlg::RefreshAll() {
  RepaintWholeView();
  // CBoardRenderer::Draw limits itself to g_dirtyRect and returns at once when it is empty, so the
  // rectangle is set before the repaints that follow.
  g_dirtyRect = RECT{0, 0, width(), height()};
  // repaint() paints immediately, where update() would wait for the event loop; this keeps the
  // order of dialog first, then board.
  repaint();
  RepaintWholeView();
}
