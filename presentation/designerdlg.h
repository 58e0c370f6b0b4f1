// SPDX-License-Identifier: MIT
// The Board Designer: the colour or material of every kind of board item, the piece shape of
// each side and the board size, with design files to open and save. Every change of look goes
// straight into g_style and shows at once on the board behind the dialog; the board size is
// written to the settings only by "Done".
#pragma once

#include <QComboBox>
#include <QStyledItemDelegate>
#include <cstdint>
#include <functional>

#include "platform/windows/dialogtemplate.h"

class QLabel;
class QSlider;
struct DlgExtraItem;

// A drop-down list of the 18 tiles. Every item and the closed face are 30 pixels high. Closing
// the drop-down, chosen or not, calls `closedUp` once the selection has settled.
class CMaterialList : public QComboBox {
  Q_OBJECT
 public:
  static constexpr int ITEM_HEIGHT = 30;

  explicit CMaterialList(QWidget* parent);

  void showPopup() override;
  void hidePopup() override;

  std::function<void()> closedUp;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void CloseUp();

  bool popupOpen = false;
  bool closePending = false;
};

class CBoardDesignerDlg : public CTemplateDialog {
  Q_OBJECT
 public:
  explicit CBoardDesignerDlg(QWidget* parent = nullptr);

  // The checked button of each shape group (SHAPE_ROUND, SHAPE_CUBE, SHAPE_HIDE); -1 for none.
  // The caller sets them from g_style before running the dialog.
  int32_t playerShapeChoice = -1;
  int32_t opponentShapeChoice = -1;

  CMaterialList* MaterialList(int id) const;
  QSlider* SizeSlider() const { return slider; }

  // Slider positions 1 to 13 stand for the even board sizes 8 to 32.
  static int SliderPositionOfSize(int32_t size);
  static int32_t SizeOfSliderPosition(int position);

 signals:
  // The look changed (a colour, a material, a shape, a design opened): whoever shows the board
  // makes a new renderer for it.
  void LookChanged();

 protected:
  bool OnInitDialog() override;
  void DoDataExchange(CDataExchange& dx) override;
  void OnOK() override;
  void OnClicked(int id) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The steps of construction: the colour buttons' faces are painted by this dialog; each
  // material list and the size slider are placed where the template's extras say; the tab
  // order follows the template.
  void WatchColorButtons();
  void AddMaterialList(const DlgExtraItem& item);
  // The list within `area` (pixels), its closed face one item high, the rest for its items.
  static void FitToOneItemFace(CMaterialList* list, const QRect& area);
  void AddSizeSlider();
  void OrderTabs();
  // The colour buttons all read "Solor Color": for a screen reader each button, and the list
  // beside it, is named by what it colours; the slider by the board size.
  void NameControls();

  void PaintColorButton(QWidget* button, int kind);
  void OnColorButton(int buttonId, int kind);
  void OnMaterialCloseUp(int listId, int kind);
  void OnShape(int id);
  void OnSave();
  void OnOpen();
  // Selects in each list its entry's material and checks the shapes of g_style.
  void ShowStyleInControls();
  // Repaints the board, then this dialog (the faces repaint from g_style), then the board.
  void RefreshAll();

  QSlider* slider = nullptr;
  QLabel* sizeShown = nullptr;  // the size the slider shows, below its middle
};
