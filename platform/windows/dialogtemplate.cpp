// SPDX-License-Identifier: MIT
#include "platform/windows/dialogtemplate.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QButtonGroup>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/windows/resources.h"
#include "platform/windows/screenroom.h"

namespace {

// Icons fill a square 20 dialog units high, never less than a standard 32-pixel icon.
constexpr int kIconUnits = 20;
constexpr int kMinIconSize = 32;

// Name of the dynamic property that HideFromScreenReaders sets and ControlFactory reads to choose
// the silent interface.
constexpr char kDecorative[] = "decorative";
// Name of the dynamic property in which GiveBoxKeyTo leaves the widget that takes over a box's Alt
// key; eventFilter reads it back.
constexpr char kKeyTarget[] = "keyTarget";

// A radio button, as a screen reader should hear it: the templates' radios are grouped by
// their dialog (checked exclusively there), not among themselves, which Qt's own reports as a
// check box.
class CRadioAccessible : public QAccessibleWidget {
 public:
  explicit CRadioAccessible(QRadioButton* radio)
      : QAccessibleWidget(radio, QAccessible::RadioButton) {}

  // The cast holds because ControlFactory builds this class for objects Qt reports as
  // QRadioButton.
  QRadioButton* Radio() const { return static_cast<QRadioButton*>(widget()); }
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.checkable = true;
    s.checked = Radio()->isChecked();
    return s;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) {
      const QString name = Radio()->accessibleName();
      // The label without its Alt key's mark and its quotes ("Best Of").
      return name.isEmpty() ? QString(Radio()->text())
                                  .remove(QLatin1Char('&'))
                                  .remove(QLatin1Char('"'))
                                  .trimmed()
                            : name;
    }
    // The key comes from the label's mark: "&Best" is announced as Alt+B.
    if (t == QAccessible::Accelerator) {
      return QKeySequence::mnemonic(Radio()->text()).toString(QKeySequence::NativeText);
    }
    return QAccessibleWidget::text(t);
  }
  QStringList actionNames() const override {
    return QStringList{pressAction()} + QAccessibleWidget::actionNames();
  }
  void doAction(const QString& action) override {
    if (action == pressAction()) {
      // click() emits clicked, so a press from a screen reader reaches OnClicked just as a mouse
      // press does; setChecked would change the button without telling the dialog.
      Radio()->click();
      return;
    }
    QAccessibleWidget::doAction(action);
  }
};

// A picture that only decorates: a screen reader passes over it.
class CDecorationAccessible : public QAccessibleWidget {
 public:
  explicit CDecorationAccessible(QWidget* widget)
      : QAccessibleWidget(widget, QAccessible::Graphic) {}
  QAccessible::State state() const override {
    QAccessible::State s = QAccessibleWidget::state();
    s.invisible = true;
    return s;
  }
  QString text(QAccessible::Text) const override { return QString(); }
};

// Qt asks this for an interface when a widget is first queried. The decorative mark is tested
// before the class, so it wins for any widget. A null result hands the object on to Qt's own
// interfaces.
QAccessibleInterface* ControlFactory(const QString& className, QObject* object) {
  if (!object || !object->isWidgetType()) {
    return nullptr;
  }
  auto* widget = static_cast<QWidget*>(object);
  if (widget->property(kDecorative).toBool()) {
    return new CDecorationAccessible(widget);
  }
  if (className == QLatin1String("QRadioButton")) {
    return new CRadioAccessible(static_cast<QRadioButton*>(widget));
  }
  return nullptr;
}

// Called from each dialog's constructor and from HideFromScreenReaders; the flag keeps the factory
// from being registered again. It has no lock and belongs to the GUI thread, like the widgets.
void InstallControlAccessibility() {
  static bool installed = false;
  if (!installed) {
    installed = true;
    QAccessible::installFactory(ControlFactory);
  }
}

PromptHook& Hook() {
  static PromptHook hook;
  return hook;
}

// Scales in floating point, so the product cannot overflow an int, and rounds halves away from
// zero: 50 units at a base of 7 over 4 give 87.5, hence 88. The denominator must not be zero; the
// callers here pass 4 and 8.
int MulDiv(int value, int numerator, int denominator) {
  return static_cast<int>(std::lround(static_cast<double>(value) * numerator / denominator));
}

// The whole text must be an unsigned 32-bit number, blanks around it allowed.
bool ParseUnsigned(const QString& text, uint32_t& value) {
  const QString digits = text.trimmed();
  if (digits.isEmpty()) {
    return false;
  }
  // 64 bits leave room for one more digit after the cap: at most 4294967295 * 10 + 9. Once capped,
  // further digits keep the number at the cap, so "99999999999" ends as 4294967295.
  uint64_t number = 0;
  for (QChar c : digits) {
    // Signs, inner blanks and digits of other scripts are refused too: "-1" and "1 000" both fail.
    if (c < '0' || c > '9') {
      return false;
    }
    // A number too large for 32 bits is taken as the largest, so that the range check after
    // it tells the limit.
    number = std::min<uint64_t>(number * 10 + static_cast<uint64_t>(c.unicode() - '0'),
                                std::numeric_limits<uint32_t>::max());
  }
  // Written on success alone; a refused text leaves the caller's variable as it was.
  value = static_cast<uint32_t>(number);
  return true;
}

// Centring wins when both horizontal flags are set; without flags the text sits at the top left.
Qt::Alignment TextAlignment(unsigned flags) {
  Qt::Alignment across = Qt::AlignLeft;
  if (flags & DLG_CENTER) {
    across = Qt::AlignHCenter;
  } else if (flags & DLG_RIGHT) {
    across = Qt::AlignRight;
  }
  return across | ((flags & DLG_VCENTER) ? Qt::AlignVCenter : Qt::AlignTop);
}

// The smallest font a dialog shrinks to on a small screen.
constexpr qreal kSmallestPointSize = 5.0;
// The floor for a font set in pixels, which has no point size to compare with kSmallestPointSize.
constexpr int kSmallestPixelSize = 7;

}  // namespace

// baseX is the mean width of the 52 letters, rounded: a total of 390 pixels gives 390 / 26 = 15,
// then (15 + 1) / 2 = 8 for a mean of 7.5. baseY is the font's full height.
CDialogUnits CDialogUnits::OfFont(const QFont& font) {
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(
      QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  return CDialogUnits{(width / 26 + 1) / 2, metrics.height()};
}

// A horizontal unit is a quarter of baseX: with baseX 7, 100 units are 175 pixels.
int CDialogUnits::X(int units) const {
  return MulDiv(units, baseX, 4);
}

// A vertical unit is an eighth of baseY: with baseY 16, 14 units are 28 pixels.
int CDialogUnits::Y(int units) const {
  return MulDiv(units, baseY, 8);
}

// Width and height are scaled on their own, not as the distance between scaled corners, so two
// controls of equal size in the template are equal in pixels wherever they stand.
QRect CDialogUnits::Map(int x, int y, int w, int h) const {
  return QRect(X(x), Y(y), X(w), Y(h));
}

QFont DialogFont() {
  return QApplication::font();
}

void SetPromptHook(PromptHook hook) {
  Hook() = std::move(hook);
}

void ShowPrompt(QWidget* parent, const QString& prompt) {
  // A hook takes the place of the message box, so nothing blocks waiting for a user. Setting an
  // empty hook brings the box back.
  if (Hook()) {
    Hook()(prompt);
    return;
  }
  QMessageBox box(QMessageBox::Warning, QApplication::applicationDisplayName(), prompt,
                  QMessageBox::Ok, parent);
  box.setTextFormat(Qt::PlainText);  // a path or a name in it is never taken for markup
  box.exec();
}

// ---------------------------------------------------------------------------------------------

CEditControl::CEditControl(QWidget* parent) : QLineEdit(parent) {
  // textChanged fires for typing and for program changes alike, so the cap is adjusted after both.
  connect(this, &QLineEdit::textChanged, this, &CEditControl::Follow);
}

// A text already longer than the new limit is kept: with limit 10 and 14 characters in the field,
// the cap becomes 14.
void CEditControl::SetLimit(int characters) {
  limit = characters;
  Follow();
}

void CEditControl::SetText(const QString& text) {
  // The cap must rise before the text goes in, since QLineEdit cuts a text down to its maximum
  // length.
  setMaxLength(std::max(limit, static_cast<int>(text.size())));
  setText(text);
}

// The field may hold more than the limit only as long as the program put it there: each
// shortening lowers the cap, down to the limit.
void CEditControl::Follow() {
  // With limit 10 and a program text of 14, deleting three characters brings the cap to 11, so a
  // twelfth cannot be typed; below 10 the cap stays at 10. The cap is never less than the present
  // text, so this cuts nothing and sets off no further change.
  setMaxLength(std::max(limit, static_cast<int>(text().size())));
}

// ---------------------------------------------------------------------------------------------

CDataExchange::CDataExchange(CTemplateDialog& dialog, bool saveAndValidate)
    : saveAndValidate(saveAndValidate), dialog(dialog) {}

// Starts each exchange. After a failure the remaining exchanges do nothing, so one pass shows one
// prompt. The control found is remembered for the checks that follow, which is why a check must
// come directly after the exchange of its own field. It is null when no control has the id.
bool CDataExchange::Prepare(int id) {
  if (failed) {
    return false;
  }
  last = dialog.Item(id);
  return true;
}

// The focus moves after the prompt has closed, and the refused text is selected so that typing
// replaces it.
void CDataExchange::Fail(const QString& prompt) {
  failed = true;
  ShowPrompt(&dialog, prompt);
  if (last) {
    last->setFocus(Qt::OtherFocusReason);
    if (auto* edit = qobject_cast<QLineEdit*>(last)) {
      edit->selectAll();
    }
  }
}

// Text crosses as UTF-8 in both directions. Saving from an id without a control stores an empty
// string, as ItemText returns one.
void CDataExchange::Text(int id, std::string& value) {
  if (!Prepare(id)) {
    return;
  }
  if (saveAndValidate) {
    value = dialog.ItemText(id).toStdString();
  } else {
    dialog.SetItemText(id, QString::fromStdString(value));
  }
}

void CDataExchange::Text(int id, uint32_t& value) {
  if (!Prepare(id)) {
    return;
  }
  if (!saveAndValidate) {
    dialog.SetItemText(id, QString::number(value));
    return;
  }
  // Parsed into a local first, so that a text that is no number leaves the caller's value alone.
  uint32_t parsed = 0;
  if (!ParseUnsigned(dialog.ItemText(id), parsed)) {
    Fail(QStringLiteral("Please enter a positive integer."));
    return;
  }
  // Stored before any range check, since MinMaxUInt is given the value afterwards. A number out of
  // range therefore stays in the variable although UpdateData returns false.
  value = parsed;
}

// The value is the position among the group's radio buttons, counted from 0; -1 stands for none
// checked. `firstId` should name the group's first radio, as counting starts there.
void CDataExchange::Radio(int firstId, int& value) {
  if (!Prepare(firstId)) {
    return;
  }
  const std::vector<QAbstractButton*> buttons = dialog.RadioGroup(firstId);
  if (saveAndValidate) {
    value = -1;
    for (size_t i = 0; i < buttons.size(); ++i) {
      if (buttons[i]->isChecked()) {
        value = static_cast<int>(i);
      }
    }
    return;
  }
  QButtonGroup* group = buttons.empty() ? nullptr : buttons.front()->group();
  // An exclusive group refuses to uncheck its checked button, so a value of -1 could not clear it.
  // The rule is lifted for the loop, which checks at most one button, and then restored.
  // setChecked does not emit clicked, so OnClicked stays quiet.
  if (group) {
    group->setExclusive(false);
  }
  for (size_t i = 0; i < buttons.size(); ++i) {
    buttons[i]->setChecked(static_cast<int>(i) == value);
  }
  if (group) {
    group->setExclusive(true);
  }
}

// On loading, this sets the typing limit of the field just exchanged; on saving, it tests the
// length. The second test matters because CEditControl lets a longer text set by the program
// stand.
void CDataExchange::MaxChars(const std::string& value, int count) {
  if (failed) {
    return;
  }
  if (!saveAndValidate) {
    if (auto* edit = qobject_cast<CEditControl*>(last)) {
      edit->SetLimit(count);
    }
    return;
  }
  // Counted in UTF-16 units as the edit field does, not in the bytes of the string: "é" is one
  // here but two bytes in UTF-8.
  if (QString::fromStdString(value).size() > count) {
    Fail(QStringLiteral("Please enter no more than %1 characters.").arg(count));
  }
}

void CDataExchange::NotBlank(const std::string& value) {
  if (failed || !saveAndValidate) {
    return;
  }
  // Trimmed for the test alone; the value keeps its outer blanks.
  if (QString::fromStdString(value).trimmed().isEmpty()) {
    Fail(QStringLiteral("Please enter a name."));
  }
}

void CDataExchange::MinMaxUInt(uint32_t value, uint32_t min, uint32_t max) {
  if (failed || !saveAndValidate) {
    return;
  }
  // Both limits are allowed values. A number too long for 32 bits arrives here as 4294967295, so
  // it gets this prompt whenever `max` is lower.
  if (value < min || value > max) {
    Fail(QStringLiteral("Please enter an integer between %1 and %2.").arg(min).arg(max));
  }
}

// ---------------------------------------------------------------------------------------------

void HideFromScreenReaders(QWidget* widget) {
  InstallControlAccessibility();
  if (widget->property(kDecorative).toBool()) {
    return;
  }
  // The mark must be set before the interface is dropped: the next query goes through
  // ControlFactory, which looks for it.
  widget->setProperty(kDecorative, true);
  // An interface made before (by an event of the window system) gives way to one that passes
  // the widget over.
  if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(widget)) {
    QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
  }
}

CTemplateDialog::CTemplateDialog(const DlgTemplate& tmpl, QWidget* parent)
    : QDialog(parent), tmpl(tmpl) {
  // Comes before Build, so that the factory is in place before any control of this dialog can be
  // asked for its interface.
  InstallControlAccessibility();
  Build();
}

CTemplateDialog::~CTemplateDialog() = default;

// Settles the font first, since all sizes derive from it, then creates the controls in template
// order. That order also decides the radio groups, the Tab order and which control a search by id
// finds first.
void CTemplateDialog::Build() {
  QFont font = DialogFont();
  units = CDialogUnits::OfFont(font);
  // On a screen too small for the dialog at this font (a small screen at a large scale), a
  // smaller font draws it in the same proportions, wholly on the screen.
  const QSize room = ScreenRoomOf(this).ClientRoom();
  // Ends when both sides fit, when the font reaches its floor, or at once when the room is
  // unknown. A dialog 300 units wide needs 600 pixels at baseX 8 but 525 at baseX 7, so it fits a
  // room of 550 after the step that brings baseX to 7.
  while (!room.isEmpty() && (units.X(tmpl.cx) > room.width() || units.Y(tmpl.cy) > room.height())) {
    if (font.pointSizeF() > kSmallestPointSize) {
      // The maximum keeps the last step on the floor: 5.3 goes to 5.0, not 4.8.
      font.setPointSizeF(std::max(kSmallestPointSize, font.pointSizeF() - 0.5));
    } else if (font.pointSizeF() <= 0 && font.pixelSize() > kSmallestPixelSize) {
      // A font set in pixels reports a point size of -1, so it shrinks by whole pixels instead.
      font.setPixelSize(font.pixelSize() - 1);
    } else {
      break;
    }
    units = CDialogUnits::OfFont(font);
  }
  setFont(font);
  setWindowTitle(QString::fromUtf8(tmpl.caption));
  // The controls have fixed rectangles and no layout, so the window must not be resized around
  // them.
  setFixedSize(units.X(tmpl.cx), units.Y(tmpl.cy));

  QButtonGroup* group = nullptr;  // the radio group being filled, if any
  QWidget* previousStop = nullptr;
  for (const DlgItem& item : tmpl.items) {
    // The flag ends the running radio group on whatever kind of item it stands. RadioGroup splits
    // the controls by the same rule; the two must stay in step.
    if (item.flags & DLG_GROUP) {
      group = nullptr;
    }
    QWidget* widget = Create(item, font);
    if (item.kind == EDlgKind::RADIO) {
      if (!group) {
        group = new QButtonGroup(this);
        group->setExclusive(true);
        groups.push_back(group);
      }
      group->addButton(static_cast<QAbstractButton*>(widget));
    }
    if (widget->focusPolicy() & Qt::TabFocus) {
      // Chains each control that takes Tab to the one before it, so Tab follows the template and
      // not the screen position.
      if (previousStop) {
        setTabOrder(previousStop, widget);
      }
      previousStop = widget;
    }
    // Keeps the item's address, so the template's items must not move or go away while the dialog
    // lives.
    controls.push_back(Control{&item, widget});
  }
  // Both steps compare the places of controls with each other, so they need the complete list: a
  // label or a box may come after its input in the template.
  NameInputs();
  GiveBoxesTheirKeys();
}

void CTemplateDialog::GiveBoxKeyTo(QWidget* box, QWidget* target) {
  // The box owns the key already: its shortcut event is taken over.
  box->setProperty(kKeyTarget, QVariant::fromValue<QObject*>(target));
  box->installEventFilter(this);
}

bool CTemplateDialog::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Shortcut) {
    if (auto* target = qobject_cast<QWidget*>(watched->property(kKeyTarget).value<QObject*>())) {
      // With a disabled target the key is still swallowed: the focus stays where it is and the box
      // does not act on the key either.
      if (target->isEnabled()) {
        target->setFocus(Qt::ShortcutFocusReason);
      }
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void CTemplateDialog::GiveBoxesTheirKeys() {
  // A box's Alt key goes to the first control inside it that takes the keyboard, as a label's
  // goes to its buddy.
  for (const Control& box : controls) {
    // A title such as "&Sound" yields Alt+S; one without a mark yields an empty key, and its box
    // is passed over.
    const QKeySequence key = QKeySequence::mnemonic(QString::fromUtf8(box.item->text));
    if (box.item->kind != EDlgKind::GROUP_BOX || key.isEmpty()) {
      continue;
    }
    for (const Control& inside : controls) {
      // The first match in template order wins, and it must lie wholly inside the box. The
      // rectangles can be compared directly because all controls are children of the dialog.
      if (inside.item->kind != EDlgKind::GROUP_BOX && inside.item->kind != EDlgKind::STATIC &&
          inside.item->kind != EDlgKind::ICON &&
          box.widget->geometry().contains(inside.widget->geometry())) {
        GiveBoxKeyTo(box.widget, inside.widget);
        break;
      }
    }
  }
}

void CTemplateDialog::NameInputs() {
  // The text a screen reader says for a control: the label's, without its mark, quotes, colon
  // and blanks.
  auto spoken = [](QString text) {
    // Trimming comes before the colon test so that trailing blanks do not hide the colon, and
    // again after it: "&Name : " becomes "Name".
    text.remove(QLatin1Char('&')).remove(QLatin1Char('"'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':'))) {
      text.chop(1);
    }
    return text.trimmed();
  };
  for (const Control& input : controls) {
    if (input.item->kind != EDlgKind::EDIT && input.item->kind != EDlgKind::LIST_BOX) {
      continue;
    }
    // Its label is the nearest text or option to its left on its row, else the title of the
    // box around it.
    const QRect at = input.widget->geometry();
    const Control* label = nullptr;
    const Control* box = nullptr;
    for (const Control& other : controls) {
      const QRect place = other.widget->geometry();
      const EDlgKind kind = other.item->kind;
      // A label must share at least one pixel row with the input and end before its left edge. The
      // greatest right edge wins: of labels ending at 40 and 90, an input starting at 100 takes
      // the second.
      if ((kind == EDlgKind::STATIC || kind == EDlgKind::RADIO) && other.item->text &&
          *other.item->text && place.right() < at.left() && place.top() <= at.bottom() &&
          place.bottom() >= at.top() &&
          (!label || place.right() > label->widget->geometry().right())) {
        label = &other;
      }
      // Among nested boxes the innermost is kept: a box replaces the present one when it lies
      // inside it.
      if (kind == EDlgKind::GROUP_BOX && place.contains(at) &&
          (!box || box->widget->geometry().contains(place))) {
        box = &other;
      }
    }
    if (label) {
      // A QLabel also becomes the input's buddy, so its Alt key moves the focus there. A radio
      // button used as the label keeps its own key and lends its text alone.
      if (auto* text = qobject_cast<QLabel*>(label->widget)) {
        text->setBuddy(input.widget);
      }
      input.widget->setAccessibleName(spoken(QString::fromUtf8(label->item->text)));
    } else if (box) {
      input.widget->setAccessibleName(spoken(QString::fromUtf8(box->item->text)));
    }
  }
}

QWidget* CTemplateDialog::Create(const DlgItem& item, const QFont& font) {
  const QString text = QString::fromUtf8(item.text ? item.text : "");
  const QRect rect = units.Map(item.x, item.y, item.w, item.h);
  QWidget* widget = nullptr;
  switch (item.kind) {
    case EDlgKind::GROUP_BOX: {
      auto* box = new QGroupBox(text, this);
      box->setAlignment((item.flags & DLG_CENTER) ? Qt::AlignHCenter : Qt::AlignLeft);
      widget = box;
      break;
    }
    case EDlgKind::STATIC: {
      auto* label = new QLabel(this);
      // Text with angle brackets is shown as written, not taken for markup.
      label->setTextFormat(Qt::PlainText);
      label->setAlignment(TextAlignment(item.flags));
      label->setWordWrap(true);
      if (item.flags & DLG_SUNKEN) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
      }
      label->setText(text);
      widget = label;
      break;
    }
    case EDlgKind::ICON: {
      // A missing picture leaves its square empty.
      auto* label = new QLabel(this);
      // With baseY 16 the side is 40 pixels; with baseY 12 it would be 30, so the minimum of 32
      // applies. The item's text holds the number of the picture.
      const int side = std::max(kMinIconSize, units.Y(kIconUnits));
      const QPixmap pixmap = LoadIconPixmap(text.toInt(), side);
      if (!pixmap.isNull()) {
        label->setPixmap(pixmap);
      }
      label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
      HideFromScreenReaders(label);
      widget = label;
      widget->setGeometry(rect.x(), rect.y(), side, side);
      break;
    }
    case EDlgKind::EDIT: {
      auto* edit = new CEditControl(this);
      if (item.flags & DLG_NUMBER) {
        // The pattern accepts an empty field, so the user can clear it; an empty number is refused
        // later, when Text takes the value.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
      }
      edit->SetText(text);
      widget = edit;
      break;
    }
    case EDlgKind::RADIO: {
      auto* radio = new QRadioButton(text, this);
      // All radios share the dialog as parent, so exclusiveness by parent would not tell groups
      // apart. The QButtonGroup that Build adds each one to does that.
      radio->setAutoExclusive(false);
      const int id = item.id;
      // clicked and not toggled: changes made by the program through setChecked do not reach
      // OnClicked.
      connect(radio, &QRadioButton::clicked, this, [this, id] { OnClicked(id); });
      widget = radio;
      break;
    }
    case EDlgKind::PUSH_BUTTON: {
      auto* button = new QPushButton(text, this);
      button->setDefault(item.flags & DLG_DEFAULT);
      const int id = item.id;
      connect(button, &QPushButton::clicked, this, [this, id] {
        // IDOK and IDCANCEL go to their own handlers, so OnClicked does not see them.
        if (id == IDOK) {
          OnOK();
        } else if (id == IDCANCEL) {
          OnCancel();
        } else {
          OnClicked(id);
        }
      });
      widget = button;
      break;
    }
    case EDlgKind::LIST_BOX: {
      auto* list = new QListWidget(this);
      list->setSortingEnabled(item.flags & DLG_SORT);
      list->setSelectionMode(QAbstractItemView::SingleSelection);
      list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
      const int id = item.id;
      // This also fires when the program moves the selection with SetListSelection; AddListLine
      // and ClearList block it.
      connect(list, &QListWidget::currentRowChanged, this, [this, id] { OnSelChange(id); });
      widget = list;
      break;
    }
  }
  widget->setFont(font);
  // An icon has already been given its square, which the template's rectangle would undo.
  if (item.kind != EDlgKind::ICON) {
    widget->setGeometry(rect);
  }
  // Items numbered IDC_STATIC share that id, so they get no object name, and Item refuses to look
  // them up.
  if (item.id != IDC_STATIC) {
    widget->setObjectName(QString::number(item.id));
  }
  return widget;
}

int CTemplateDialog::DoModal() {
  // Set beforehand, so that a dialog closed in some way other than EndDialog reports a cancel, and
  // a second run does not return the first one's result.
  modalResult = IDCANCEL;
  exec();
  return modalResult;
}

void CTemplateDialog::EndDialog(int code) {
  modalResult = code;
  QDialog::done(code);
}

// Each pass gets a fresh CDataExchange, so an earlier failure does not carry over. When a save
// fails, fields exchanged before the refused one have already been stored.
bool CTemplateDialog::UpdateData(bool saveAndValidate) {
  CDataExchange dx(*this, saveAndValidate);
  DoDataExchange(dx);
  return !dx.Failed();
}

QWidget* CTemplateDialog::Item(int id) const {
  if (id == IDC_STATIC) {
    return nullptr;
  }
  // If several items share an id, the first in the template is returned.
  for (const Control& control : controls) {
    if (control.item->id == id) {
      return control.widget;
    }
  }
  return nullptr;
}

QString CTemplateDialog::ItemText(int id) const {
  QWidget* widget = Item(id);
  if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
    return edit->text();
  }
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    return label->text();
  }
  if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    return box->title();
  }
  // A button's text comes with its Alt key's mark, so "&Play" is returned as it stands.
  if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    return button->text();
  }
  return QString();
}

void CTemplateDialog::SetItemText(int id, const QString& text) {
  QWidget* widget = Item(id);
  // Goes through SetText and not setText, so that a text longer than the typing limit is not cut.
  if (auto* edit = qobject_cast<CEditControl*>(widget)) {
    edit->SetText(text);
  } else if (auto* label = qobject_cast<QLabel*>(widget)) {
    label->setText(text);
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    box->setTitle(text);
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    button->setText(text);
  }
}

QListWidget* CTemplateDialog::List(int id) const {
  return ItemAs<QListWidget>(id);
}

int CTemplateDialog::AddListLine(int id, const QString& text, const QVariant& data) {
  QListWidget* list = List(id);
  if (!list) {
    return -1;
  }
  auto* line = new QListWidgetItem(text);
  line->setData(Qt::UserRole, data);
  // Adding a line keeps the selection where it was: the program selects on purpose.
  const QSignalBlocker quiet(list);
  // Remembered as an item, not as a row: in a sorted list the new line may push the selected one
  // down.
  QListWidgetItem* selected = list->currentItem();
  list->addItem(line);
  if (selected) {
    list->setCurrentItem(selected);
  } else {
    list->setCurrentRow(-1);
  }
  // Asked after the insertion because sorting decides the place: adding "B" to a sorted "A", "C"
  // returns 1.
  return list->row(line);
}

void CTemplateDialog::ClearList(int id) {
  if (QListWidget* list = List(id)) {
    const QSignalBlocker quiet(list);
    list->clear();
  }
}

int CTemplateDialog::ListCount(int id) const {
  const QListWidget* list = List(id);
  return list ? list->count() : 0;
}

// -1 means that no line is selected or that the id names no list.
int CTemplateDialog::ListSelection(int id) const {
  const QListWidget* list = List(id);
  return list ? list->currentRow() : -1;
}

void CTemplateDialog::SetListSelection(int id, int line) {
  if (QListWidget* list = List(id)) {
    // A change of row runs OnSelChange; a line of -1 clears the selection.
    list->setCurrentRow(line);
  }
}

QString CTemplateDialog::ListLineText(int id, int line) const {
  const QListWidget* list = List(id);
  // QListWidget returns null for a row out of range, so a line of -1 gives an empty text.
  const QListWidgetItem* item = list ? list->item(line) : nullptr;
  return item ? item->text() : QString();
}

QVariant CTemplateDialog::ListLineData(int id, int line) const {
  const QListWidget* list = List(id);
  const QListWidgetItem* item = list ? list->item(line) : nullptr;
  return item ? item->data(Qt::UserRole) : QVariant();
}

void CTemplateDialog::EnableItem(int id, bool enable) {
  if (QWidget* widget = Item(id)) {
    widget->setEnabled(enable);
  }
}

bool CTemplateDialog::IsItemEnabled(int id) const {
  QWidget* widget = Item(id);
  return widget && widget->isEnabled();
}

bool CTemplateDialog::IsChecked(int id) const {
  auto* button = ItemAs<QAbstractButton>(id);
  return button && button->isChecked();
}

void CTemplateDialog::SetChecked(int id, bool checked) {
  auto* button = ItemAs<QAbstractButton>(id);
  if (!button) {
    return;
  }
  // An exclusive group refuses to uncheck its checked button; lift the rule for the change.
  QButtonGroup* group = button->group();
  if (group && !checked) {
    group->setExclusive(false);
  }
  button->setChecked(checked);
  if (group && !checked) {
    group->setExclusive(true);
  }
}

void CTemplateDialog::CheckRadio(int id) {
  auto* button = ItemAs<QAbstractButton>(id);
  if (!button) {
    return;
  }
  button->setChecked(true);  // its exclusive group unchecks the others
}

std::vector<QAbstractButton*> CTemplateDialog::RadioGroup(int firstId) const {
  std::vector<QAbstractButton*> buttons;
  bool inside = false;
  for (const Control& control : controls) {
    // The first control is taken before the flag is looked at, so its own DLG_GROUP does not end
    // the group it opens.
    if (control.item->id == firstId && !inside) {
      inside = true;
    } else if (inside && (control.item->flags & DLG_GROUP)) {
      break;
    }
    // Other kinds of control inside the group are skipped and not counted: radio, edit, radio
    // gives positions 0 and 1.
    if (inside && control.item->kind == EDlgKind::RADIO) {
      buttons.push_back(static_cast<QAbstractButton*>(control.widget));
    }
  }
  return buttons;
}

void CTemplateDialog::setVisible(bool visible) {
  // Initialisation waits for the first showing because a derived class is not yet constructed
  // while Build runs. It comes before the window appears, so the controls are seen already filled.
  if (visible && !initialised) {
    // Set before the call, so that showing the dialog from within OnInitDialog does not start it
    // again. Hiding and showing later does not refill the controls.
    initialised = true;
    // A false result means that the focus is left as OnInitDialog set it.
    if (OnInitDialog()) {
      FocusFirstTabStop();
    }
  }
  QDialog::setVisible(visible);
}

bool CTemplateDialog::OnInitDialog() {
  // Filling the controls checks nothing: only taking their values can fail.
  static_cast<void>(UpdateData(false));
  return true;
}

void CTemplateDialog::OnOK() {
  // On a refused value the dialog stays open, with the focus already on the field that Fail chose.
  if (!UpdateData(true)) {
    return;
  }
  EndDialog(IDOK);
}

void CTemplateDialog::OnCancel() {
  // Nothing is read from the controls, so the variables keep what they held.
  EndDialog(IDCANCEL);
}

void CTemplateDialog::FocusFirstTabStop() {
  for (const Control& control : controls) {
    QWidget* widget = control.widget;
    // Disabled controls are passed over, and the order is that of the template. If no control
    // qualifies, the focus is left alone.
    if (widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus)) {
      widget->setFocus(Qt::TabFocusReason);
      if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->selectAll();
      }
      return;
    }
  }
}
