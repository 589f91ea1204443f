#include "toolkit/StatusBar.h"

#include <QLabel>

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  for (int i = 0; i < kPanelCount; ++i) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("panel%1").arg(i));
    panel->setTextFormat(Qt::PlainText);
    panel->setFixedWidth(kPanelWidth);
    addWidget(panel);
    panels_[i] = panel;
  }
}

void StatusBar::SetPanelText(int index, const QString& text) {
  if (index >= 0 && index < kPanelCount) panels_[index]->setText(text);
}

QString StatusBar::PanelText(int index) const {
  return index >= 0 && index < kPanelCount ? panels_[index]->text() : QString();
}
