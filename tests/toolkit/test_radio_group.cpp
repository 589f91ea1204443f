// The radio group's click semantics: another index, from code or by the
// user, emits Click() once; the same index, or -1 from -1, emits nothing.
#include <QRadioButton>
#include <QSignalSpy>
#include <QTest>

#include "toolkit/RadioGroup.h"

class TestRadioGroup : public QObject {
  Q_OBJECT

 private slots:
  void indexFromCode_data();
  void indexFromCode();
  void userClickEmitsOnce();
  void clickAnywhereOnAnItemChoosesIt();
  void arrowKeysMoveAndEmit();
  void handlerMayMoveTheIndexAgain();
  void itemsAndColumns();
};

void TestRadioGroup::indexFromCode_data() {
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<int>("clicks");
  QTest::addColumn<int>("index");
  QTest::newRow("another item") << 0 << 1 << 1 << 1;
  QTest::newRow("the same item") << 1 << 1 << 0 << 1;
  QTest::newRow("no item to no item") << -1 << -1 << 0 << -1;
  QTest::newRow("item to no item") << 1 << -1 << 0 << -1;  // clearing is no click
  QTest::newRow("no item to an item") << -1 << 2 << 1 << 2;
  QTest::newRow("out of range means no item") << 1 << 7 << 0 << -1;
}

void TestRadioGroup::indexFromCode() {
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(int, clicks);
  QFETCH(int, index);
  RadioGroup group;
  group.setItems({"ON", "OFF", "THIRD"});
  group.setItemIndex(from);
  QSignalSpy spy(&group, &RadioGroup::Click);
  group.setItemIndex(to);
  QCOMPARE(spy.count(), clicks);
  QCOMPARE(group.itemIndex(), index);
  for (int i = 0; i < group.count(); ++i) QCOMPARE(group.button(i)->isChecked(), i == index);
}

void TestRadioGroup::userClickEmitsOnce() {
  RadioGroup group;
  group.setItems({"1", "2", "3"});
  group.setColumns(3);
  group.setItemIndex(0);
  group.show();
  QVERIFY(QTest::qWaitForWindowExposed(&group));
  int indexSeen = -2;
  QSignalSpy spy(&group, &RadioGroup::Click);
  connect(&group, &RadioGroup::Click, [&] { indexSeen = group.itemIndex(); });
  QTest::mouseClick(group.button(2), Qt::LeftButton);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(indexSeen, 2);  // the handler already sees the new index
  QTest::mouseClick(group.button(2), Qt::LeftButton);  // already checked
  QCOMPARE(spy.count(), 1);
}

void TestRadioGroup::clickAnywhereOnAnItemChoosesIt() {
  // Also beyond the end of a short caption, in the item's own width.
  RadioGroup group;
  group.setItems({"1", "2"});
  group.setFixedSize(240, 60);
  group.setItemIndex(0);
  group.show();
  QVERIFY(QTest::qWaitForWindowExposed(&group));
  QRadioButton* second = group.button(1);
  const QPoint farRight(second->width() - 2, second->height() / 2);
  QVERIFY(second->width() > 100);
  QTest::mouseClick(second, Qt::LeftButton, Qt::NoModifier, farRight);
  QCOMPARE(group.itemIndex(), 1);
}

void TestRadioGroup::arrowKeysMoveAndEmit() {
  RadioGroup group;
  group.setItems({"1", "2", "3"});
  group.setItemIndex(0);
  group.show();
  QVERIFY(QTest::qWaitForWindowExposed(&group));
  group.button(0)->setFocus();
  QSignalSpy spy(&group, &RadioGroup::Click);
  QTest::keyClick(group.button(0), Qt::Key_Down);
  QCOMPARE(group.itemIndex(), 1);
  QCOMPARE(spy.count(), 1);
}

void TestRadioGroup::handlerMayMoveTheIndexAgain() {
  // A switch whose handler turns itself back (a port that fails to open).
  RadioGroup group;
  group.setItems({"ON", "OFF"});
  group.setItemIndex(1);
  group.show();
  QVERIFY(QTest::qWaitForWindowExposed(&group));
  QList<int> seen;
  connect(&group, &RadioGroup::Click, [&] {
    seen.append(group.itemIndex());
    if (group.itemIndex() == 0) group.setItemIndex(1);
  });
  QTest::mouseClick(group.button(0), Qt::LeftButton);
  QCOMPARE(seen, (QList<int>{0, 1}));
  QCOMPARE(group.itemIndex(), 1);
  QVERIFY(!group.button(0)->isChecked());
  QVERIFY(group.button(1)->isChecked());
  // And the same from code.
  seen.clear();
  group.setItemIndex(0);
  QCOMPARE(seen, (QList<int>{0, 1}));
  QVERIFY(group.button(1)->isChecked());
}

void TestRadioGroup::itemsAndColumns() {
  RadioGroup group;
  group.setItems({"Parallel", "RS232", "USB", "TCP/IP"});
  group.setColumns(4);
  group.setItemIndex(3);
  QCOMPARE(group.count(), 4);
  // Fewer items drop an index that no longer exists, without a click.
  QSignalSpy spy(&group, &RadioGroup::Click);
  group.setItems({"a", "b"});
  QCOMPARE(group.itemIndex(), -1);
  QCOMPARE(spy.count(), 0);
}

QTEST_MAIN(TestRadioGroup)
#include "test_radio_group.moc"
