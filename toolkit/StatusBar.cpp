#include "toolkit/StatusBar.h"

#include <QLabel>

#include <algorithm>

namespace {
// The bar's top edge stays free, as above the class library's panels.
constexpr int kTopEdge = 2;
}  // namespace

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
  setSizeGripEnabled(false);
  // The panels are placed by hand, not through the bar's own item layout,
  // which would set them 2 pixels in and 6 apart.
  for (int i = 0; i < kPanelCount; ++i) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("panel%1").arg(i));
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setLineWidth(1);
    panel->setIndent(2);
    panel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    panels_[i] = panel;
  }
  placePanels();
}

void StatusBar::SetPanelText(int index, const QString& text) {
  if (index >= 0 && index < kPanelCount) panels_[index]->setText(text);
}

QString StatusBar::PanelText(int index) const {
  return index >= 0 && index < kPanelCount ? panels_[index]->text() : QString();
}

void StatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  placePanels();
}

void StatusBar::placePanels() {
  const int h = std::max(0, height() - kTopEdge);
  for (int i = 0; i < kPanelCount; ++i) panels_[i]->setGeometry(i * kPanelWidth, kTopEdge, kPanelWidth, h);
}
