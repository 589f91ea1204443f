#include "RadioGroup.h"

#include <QGridLayout>
#include <QRadioButton>

#include "toolkit/GroupBoxStyle.h"

namespace {
// A click anywhere on an item chooses it, not only on its circle and text,
// as with the class library's radio groups.
class GroupItem : public QRadioButton {
 public:
  using QRadioButton::QRadioButton;

 protected:
  bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }
};
}  // namespace

RadioGroup::RadioGroup(QWidget* parent) : QGroupBox(parent) {
  UseClassicGroupBox(this);
  group_.setExclusive(true);
  connect(&group_, &QButtonGroup::idToggled, this, &RadioGroup::onButtonToggled);
  auto* grid = new QGridLayout(this);
  // Tight margins: the window's groups are sized in pixels for a compact look.
  grid->setContentsMargins(4, 0, 0, 0);
  grid->setHorizontalSpacing(2);
  grid->setVerticalSpacing(0);
}

void RadioGroup::setItems(const QStringList& items) {
  items_ = items;
  if (itemIndex_ >= items_.size()) itemIndex_ = -1;
  rebuild();
}

void RadioGroup::setColumns(int columns) {
  columns_ = columns < 1 ? 1 : columns;
  rebuild();
}

QRadioButton* RadioGroup::button(int index) const {
  return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

void RadioGroup::rebuild() {
  updating_ = true;
  for (QRadioButton* b : buttons_) {
    group_.removeButton(b);
    delete b;
  }
  buttons_.clear();
  auto* grid = static_cast<QGridLayout*>(layout());
  const int n = static_cast<int>(items_.size());
  // Items fill the first column top to bottom, then the next.
  const int rows = (n + columns_ - 1) / columns_;
  for (int i = 0; i < n; ++i) {
    auto* b = new GroupItem(items_[i], this);
    b->setObjectName(objectName() + QStringLiteral("_item%1").arg(i));
    group_.addButton(b, i);
    grid->addWidget(b, rows ? i % rows : 0, rows ? i / rows : 0);
    buttons_.append(b);
  }
  if (itemIndex_ >= 0 && itemIndex_ < n) buttons_[itemIndex_]->setChecked(true);
  updating_ = false;
}

void RadioGroup::setItemIndex(int index) {
  if (index < -1 || index >= items_.size()) index = -1;
  if (index == itemIndex_) return;
  updating_ = true;
  if (index == -1) {
    group_.setExclusive(false);
    if (QRadioButton* b = button(itemIndex_)) b->setChecked(false);
    group_.setExclusive(true);
  } else {
    buttons_[index]->setChecked(true);
  }
  updating_ = false;
  itemIndex_ = index;
  // Clearing the selection is no click: only choosing an item runs the handler.
  if (index != -1) emit Click();
}

void RadioGroup::onButtonToggled(int id, bool checked) {
  if (updating_ || !checked) return;
  setItemIndex(id);
}
