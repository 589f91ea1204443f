// A titled group of radio buttons laid out in columns, with an item index.
// Giving it another item, by a click or from code, emits Click() at once;
// giving it the index it already has, or no item (-1), emits nothing.
// Properties set while a layout loads run no handler, because handlers are
// connected after the layout is built.
#pragma once

#include <QButtonGroup>
#include <QGroupBox>
#include <QStringList>

class QRadioButton;

class RadioGroup : public QGroupBox {
  Q_OBJECT
  Q_PROPERTY(QStringList items READ items WRITE setItems)
  Q_PROPERTY(int columns READ columns WRITE setColumns)
  Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)

 public:
  explicit RadioGroup(QWidget* parent = nullptr);

  QStringList items() const { return items_; }
  void setItems(const QStringList& items);
  int columns() const { return columns_; }
  void setColumns(int columns);
  int itemIndex() const { return itemIndex_; }
  // -1 selects no item.
  void setItemIndex(int index);
  int count() const { return static_cast<int>(buttons_.size()); }
  QRadioButton* button(int index) const;

 signals:
  void Click();

 private:
  void rebuild();
  void onButtonToggled(int id, bool checked);

  QStringList items_;
  int columns_ = 1;
  int itemIndex_ = -1;
  QButtonGroup group_;
  QList<QRadioButton*> buttons_;
  bool updating_ = false;
};
