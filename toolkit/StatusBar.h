// A status bar of three text panels, each 200 pixels wide, left to right
// from the bar's left edge, one against the next, each with a lowered bevel.
#pragma once

#include <QStatusBar>

class QLabel;

class StatusBar : public QStatusBar {
  Q_OBJECT

 public:
  static constexpr int kPanelCount = 3;
  static constexpr int kPanelWidth = 200;

  explicit StatusBar(QWidget* parent = nullptr);

  // Indices outside 0..2 are ignored (set) or give an empty text (read).
  void SetPanelText(int index, const QString& text);
  QString PanelText(int index) const;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placePanels();

  QLabel* panels_[kPanelCount] = {};
};
