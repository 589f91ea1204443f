// A status bar of three text panels, each 200 pixels wide, left to right.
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

 private:
  QLabel* panels_[kPanelCount] = {};
};
