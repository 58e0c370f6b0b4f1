// SPDX-License-Identifier: MIT
// Dialog templates as tables, laid out in dialog units, and the modal dialog that is built from
// one: each control is found by its id, radio buttons fall into groups by the group mark, and
// the data exchange moves values between members and controls with the standard checks and
// prompts.
//
// A dialog unit is a quarter of the dialog font's average character width across and an eighth
// of its height down, so a template keeps its proportions whatever font the desktop uses.
#pragma once

#include <QDialog>
#include <QFont>
#include <QLineEdit>
#include <QRect>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

class QAbstractButton;
class QButtonGroup;
class QListWidget;

// Results of DoModal and the ids of the two standard buttons.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
// The id of controls that are never looked up (labels, frames, icons).
constexpr int IDC_STATIC = -1;

enum class EDlgKind {
  GROUP_BOX,    // a frame with a title
  STATIC,       // text
  ICON,         // a picture; the text is the icon's resource number in decimal
  EDIT,         // a one-line text field
  RADIO,        // a radio button that checks itself when clicked
  PUSH_BUTTON,  // a button; ids IDOK and IDCANCEL end the dialog
  LIST_BOX,     // a list of lines with a vertical scroll bar; each line may carry data
};

// Control flags, bits of DlgItem::flags; several may be combined.
constexpr unsigned DLG_GROUP = 1u << 0;    // starts a group of radios, up to the next mark
constexpr unsigned DLG_DEFAULT = 1u << 1;  // the default push button, pressed by Enter
constexpr unsigned DLG_CENTER = 1u << 2;   // text (or a group box's title) centred across
constexpr unsigned DLG_RIGHT = 1u << 3;    // text aligned right
constexpr unsigned DLG_VCENTER = 1u << 4;  // text centred down the control instead of at its top
constexpr unsigned DLG_SUNKEN = 1u << 5;   // a thin sunken frame around a static
constexpr unsigned DLG_NUMBER = 1u << 6;   // an edit that accepts digits only
constexpr unsigned DLG_SORT = 1u << 7;     // a list that keeps its lines in alphabetical order

struct DlgItem {
  int id;
  EDlgKind kind;
  const char* text;  // UTF-8
  int x, y, w, h;    // dialog units
  unsigned flags;
};

struct DlgTemplate {
  int id;
  const char* caption;             // UTF-8
  int cx, cy;                      // client area, dialog units
  std::span<const DlgItem> items;  // in tab order, which is also the order of the groups
};

// Pixels per four horizontal and per eight vertical dialog units.
struct CDialogUnits {
  int baseX = 0;
  int baseY = 0;

  // The base units of a font: the rounded average width of the 52 Latin letters and the line
  // height.
  static CDialogUnits OfFont(const QFont& font);

  // Dialog units to pixels, each value rounded to the nearest pixel.
  int X(int units) const;
  int Y(int units) const;
  QRect Map(int x, int y, int w, int h) const;
};

// The font the templates' dialogs are shown in: the desktop's own interface font, at its own
// size, so that the dialogs follow the user's font settings.
QFont DialogFont();

// Keeps a decorating picture (or an empty pane) from a screen reader.
void HideFromScreenReaders(QWidget* widget);

// Data-entry prompts are shown as a warning box with an OK button. A test installs a hook that
// receives the prompt instead, so that nothing blocks; an empty hook restores the box.
using PromptHook = std::function<void(const QString& prompt)>;
void SetPromptHook(PromptHook hook);
void ShowPrompt(QWidget* parent, const QString& prompt);

// An edit with a typing limit that, like a native text field, holds longer text put into it by
// the program: the user can shorten such text but cannot lengthen it.
class CEditControl : public QLineEdit {
  Q_OBJECT
 public:
  explicit CEditControl(QWidget* parent);

  void SetLimit(int characters);
  int Limit() const { return limit; }
  void SetText(const QString& text);

 private:
  void Follow();

  int limit = 32767;
};

class CTemplateDialog;

// One run of the data exchange, towards the controls (loading) or towards the members
// (saving, with the checks). A failing check shows its prompt, puts the focus on the control
// and ends the run: the exchanges after it do nothing.
class CDataExchange {
 public:
  CDataExchange(CTemplateDialog& dialog, bool saveAndValidate);

  const bool saveAndValidate;
  bool Failed() const { return failed; }

  // Text of a control.
  void Text(int id, std::string& value);
  // An unsigned number in an edit: "Please enter a positive integer." when it is not one. A
  // row of digits too large for 32 bits gives the largest number, which a range check after it
  // refuses with its limits.
  void Text(int id, uint32_t& value);
  // The index of the checked radio in the group that starts at firstId; -1 when none.
  void Radio(int firstId, int& value);

  // Checks on the control of the exchange just before. Loading, MaxChars limits typing in it.
  void MaxChars(const std::string& value, int count);
  void MinMaxUInt(uint32_t value, uint32_t min, uint32_t max);
  // A name: "Please enter a name." when it is empty or only blanks.
  void NotBlank(const std::string& value);

 private:
  [[nodiscard]] bool Prepare(int id);
  void Fail(const QString& prompt);

  CTemplateDialog& dialog;
  QWidget* last = nullptr;
  bool failed = false;
};

// A modal dialog built from a template. Derived dialogs override OnInitDialog, DoDataExchange,
// OnOK, OnCancel and OnClicked.
class CTemplateDialog : public QDialog {
  Q_OBJECT
 public:
  CTemplateDialog(const DlgTemplate& tmpl, QWidget* parent);
  ~CTemplateDialog() override;

  // Runs the dialog until it ends; returns IDOK or IDCANCEL (or the code given to EndDialog).
  int DoModal();
  void EndDialog(int result);
  // Runs the data exchange; false when a check failed.
  [[nodiscard]] bool UpdateData(bool saveAndValidate);

  const DlgTemplate& Template() const { return tmpl; }
  const CDialogUnits& Units() const { return units; }
  // The control with this id, or null.
  QWidget* Item(int id) const;
  template <class T>
  T* ItemAs(int id) const {
    return qobject_cast<T*>(Item(id));
  }

  QString ItemText(int id) const;
  void SetItemText(int id, const QString& text);
  void EnableItem(int id, bool enable);
  bool IsItemEnabled(int id) const;
  bool IsChecked(int id) const;
  void SetChecked(int id, bool checked);
  // Checks this radio and unchecks the others of its group.
  void CheckRadio(int id);
  // The radios of the group that starts at firstId, in order.
  std::vector<QAbstractButton*> RadioGroup(int firstId) const;

  // List boxes: the list, its lines with their data (kept with their line through sorting),
  // the selected line (-1 for none).
  QListWidget* List(int id) const;
  int AddListLine(int id, const QString& text, const QVariant& data);
  void ClearList(int id);
  int ListCount(int id) const;
  int ListSelection(int id) const;
  void SetListSelection(int id, int line);
  QString ListLineText(int id, int line) const;
  QVariant ListLineData(int id, int line) const;

  void setVisible(bool visible) override;
  void accept() override { OnOK(); }
  void reject() override { OnCancel(); }
  // A group box's Alt key focuses the control inside it.
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The Alt key of a group box focuses this control (one the template does not list).
  void GiveBoxKeyTo(QWidget* box, QWidget* target);

 protected:
  // Once, just before the dialog first shows. The base loads the members into the controls.
  // True puts the focus on the first enabled tab stop.
  virtual bool OnInitDialog();
  virtual void DoDataExchange(CDataExchange& /*dx*/) {}
  // The OK button (or Enter on the default button): saves with the checks, then ends with IDOK.
  virtual void OnOK();
  // Cancel, Escape or closing the window: ends with IDCANCEL.
  virtual void OnCancel();
  // A radio or a push button other than OK and Cancel was clicked.
  virtual void OnClicked(int /*id*/) {}
  // The selected line of a list box changed (by the user or the program).
  virtual void OnSelChange(int /*id*/) {}

 private:
  struct Control {
    const DlgItem* item;
    QWidget* widget;
  };

  void Build();
  // Gives each edit and list the name of its label (the label's buddy, where it is a text) or of
  // the box around it, so that a screen reader says what it is for.
  void NameInputs();
  // Gives each group box whose title has an Alt key (a letter after &) that key.
  void GiveBoxesTheirKeys();
  QWidget* Create(const DlgItem& item, const QFont& font);
  void FocusFirstTabStop();

  const DlgTemplate& tmpl;
  CDialogUnits units;
  std::vector<Control> controls;
  std::vector<QButtonGroup*> groups;
  bool initialised = false;
  int modalResult = IDCANCEL;
};
