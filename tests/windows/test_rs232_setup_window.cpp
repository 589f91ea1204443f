/*
 * Tests the serial settings window at three levels: its fixed content and layout, the exchange
 * between a SerialSettings record and the radio groups, and whole modal runs. Each field of the
 * record is the index of the selected button in one group, and Groups() lists the groups in field
 * order so that tests can pair them by position. SetSetting shows a record and GetSetting writes
 * the selections back into that same record. The modal tests queue their input with a timer before
 * the blocking call, because nothing after that call runs until the window has ended.
 */
#include <QTest>
#include <QtWidgets>

#include "app/Rs232Setup.h"
#include "toolkit/Fonts.h"
#include "toolkit/RadioGroup.h"
#include "windows/ModalWatchdog.h"

// Lets a SerialSettings value be a column of test data and be read by QFETCH; it has to stand
// outside the unnamed namespace.
Q_DECLARE_METATYPE(SerialSettings)

namespace {
// Index i stands for port i + 1, so index 0 is COM1 and index 23 is COM24.
QStringList ComPorts() {
  QStringList ports;
  for (int i = 1; i <= 24; ++i) ports << QStringLiteral("COM%1").arg(i);
  return ports;
}

// The groups in the order of the record's fields, which is also the tab order.
QList<RadioGroup*> Groups(const TFormRs232Setup& w) {
  return {w.RadioGroupRSCom,     w.RadioGroupRsBaudRate, w.RadioGroupRsDataBit, w.RadioGroupRsParity,
          w.RadioGroupRsStopBit, w.RadioGroupRsHardHs,   w.RadioGroupRsSoftHs};
}

// Reads the buttons themselves instead of itemIndex(), so a test sees what the user sees; with
// nothing checked the result is an empty string.
QString CheckedCaption(const RadioGroup* group) {
  for (int i = 0; i < group->count(); ++i)
    if (group->button(i)->isChecked()) return group->button(i)->text();
  return {};
}

void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

// Sends the close event that the window's close box sends.
void CloseByCloseBox(QWidget* window) {
  // The event goes to the native window's handle, a different route from calling close() on the
  // widget. The handle exists once the window has been shown, so call this on a shown window.
  QCloseEvent event;
  QApplication::sendEvent(window->windowHandle(), &event);
}
}  // namespace

class TestRs232SetupWindow : public QObject {
  Q_OBJECT
 private slots:
  void groups_data();
  void groups();
  void windowFrame();
  void arrangement();
  void itemsFitTheirGroups();
  void columnsRunTopToBottom();
  void tabOrderFollowsTheFields();
  void showAndGetSetting_data();
  void showAndGetSetting();
  void groupWithoutSelectionKeepsItsField();
  void placedAt100x100();
  void enterAndEscDoNotClose_data();
  void enterAndEscDoNotClose();
  void runWindow_data();
  void runWindow();
};

void TestRs232SetupWindow::groups_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("title");
  QTest::addColumn<int>("columns");
  QTest::addColumn<QStringList>("items");
  QTest::newRow("port") << "RadioGroupRSCom" << "Com Port" << 2 << ComPorts();
  // The title is compared exactly, so the space at its end counts.
  QTest::newRow("baud") << "RadioGroupRsBaudRate" << "BaudRate " << 2
                        << QStringList{"300",   "600",   "1200",   "2400",   "4800",
                                       "9600",  "14400", "19200",  "38400",  "56000",
                                       "57600", "115200", "230400", "460800", "921600"};
  QTest::newRow("data bits") << "RadioGroupRsDataBit" << "Data Bit" << 2 << QStringList{"7", "8"};
  QTest::newRow("parity") << "RadioGroupRsParity" << "Parity" << 1 << QStringList{"None", "Odd", "Even"};
  QTest::newRow("stop bits") << "RadioGroupRsStopBit" << "Stop Bit" << 1 << QStringList{"1", "1.5", "2"};
  QTest::newRow("hardware") << "RadioGroupRsHardHs" << "Hardware Shaking" << 1
                            << QStringList{"None", "RTS", "RTS/CTS"};
  QTest::newRow("software") << "RadioGroupRsSoftHs" << "Software Shaking" << 1 << QStringList{"None", "Xon/Xoff"};
}

void TestRs232SetupWindow::groups() {
  QFETCH(QString, name);
  QFETCH(QString, title);
  QFETCH(int, columns);
  QFETCH(QStringList, items);
  TFormRs232Setup window;
  auto* group = window.findChild<RadioGroup*>(name);
  QVERIFY(group);
  QCOMPARE(group->title(), title);
  QCOMPARE(group->columns(), columns);
  QCOMPARE(group->items(), items);
  QCOMPARE(group->count(), items.size());
  // Nothing is selected until a record is shown.
  QCOMPARE(group->itemIndex(), -1);
  QCOMPARE(CheckedCaption(group), QString());
}

void TestRs232SetupWindow::windowFrame() {
  TFormRs232Setup window;
  QCOMPARE(window.objectName(), QStringLiteral("FormRs232Setup"));
  QCOMPARE(window.windowTitle(), QStringLiteral("Rs232 Setting"));
  QCOMPARE(window.size(), QSize(532, 323));
  // Equal minimum and maximum sizes are what keep the user from resizing the window.
  QCOMPARE(window.minimumSize(), QSize(532, 323));
  QCOMPARE(window.maximumSize(), QSize(532, 323));
  QCOMPARE(window.font().pixelSize(), 11);
  // MS Sans Serif, or its installed stand-in as for every window.
  QCOMPARE(window.font().family(), ResolveFamily(QStringLiteral("MS Sans Serif")));
  QVERIFY(window.windowFlags() & Qt::WindowMinimizeButtonHint);
  QVERIFY(window.windowFlags() & Qt::WindowCloseButtonHint);
  QCOMPARE(window.ButtonSet->text(), QStringLiteral("Set"));
  QCOMPARE(window.ButtonCancel->text(), QStringLiteral("Cancel"));
  // Push buttons in a QDialog are autoDefault unless told otherwise, and Enter would then press
  // one of them.
  for (QPushButton* button : {window.ButtonSet, window.ButtonCancel}) {
    QVERIFY(!button->isDefault());
    QVERIFY(!button->autoDefault());
  }
}

void TestRs232SetupWindow::arrangement() {
  TFormRs232Setup window;
  window.show();
  // The layout settles when the window is shown, so positions are read after this wait.
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  // geometry() is relative to the parent widget, so these rectangles can be compared with each
  // other as long as the groups and buttons share one parent.
  const QRect com = window.RadioGroupRSCom->geometry();
  const QRect baud = window.RadioGroupRsBaudRate->geometry();
  const QRect data = window.RadioGroupRsDataBit->geometry();
  const QRect parity = window.RadioGroupRsParity->geometry();
  const QRect stop = window.RadioGroupRsStopBit->geometry();
  const QRect hard = window.RadioGroupRsHardHs->geometry();
  const QRect soft = window.RadioGroupRsSoftHs->geometry();
  const QRect set = window.ButtonSet->geometry();
  const QRect cancel = window.ButtonCancel->geometry();
  const QList<QRect> all{com, baud, data, parity, stop, hard, soft, set, cancel};
  for (int i = 0; i < all.size(); ++i) {
    QVERIFY(window.rect().contains(all[i]));
    // Starting j at i + 1 compares each pair once, 36 pairs for the nine rectangles; a failure
    // names the two positions in the list above.
    for (int j = i + 1; j < all.size(); ++j) QVERIFY2(!all[i].intersects(all[j]), qPrintable(QString("%1/%2").arg(i).arg(j)));
  }
  // Port group over the whole height, then baud, then two stacked columns.
  QVERIFY(com.top() <= 10 && com.bottom() >= window.height() - 10);
  QVERIFY(com.right() < baud.left());
  QVERIFY(baud.right() < data.left());
  QCOMPARE(parity.left(), data.left());
  QCOMPARE(stop.left(), data.left());
  QVERIFY(data.bottom() < parity.top() && parity.bottom() < stop.top());
  QVERIFY(stop.right() < hard.left());
  QCOMPARE(soft.left(), hard.left());
  QVERIFY(hard.bottom() < soft.top());
  // "Set" above "Cancel", at the bottom right.
  QVERIFY(soft.bottom() < set.top() && set.bottom() < cancel.top());
  QVERIFY(cancel.bottom() >= window.height() - 16 && cancel.right() >= window.width() - 16);
}

void TestRs232SetupWindow::itemsFitTheirGroups() {
  TFormRs232Setup window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  for (RadioGroup* group : Groups(window)) {
    // A group must be at least as large as its layout needs, or its buttons would be squeezed or
    // cut off.
    QVERIFY2(group->width() >= group->minimumSizeHint().width(), qPrintable(group->objectName()));
    QVERIFY2(group->height() >= group->minimumSizeHint().height(), qPrintable(group->objectName()));
    for (int i = 0; i < group->count(); ++i) {
      const QRadioButton* b = group->button(i);
      QVERIFY2(b->width() >= b->sizeHint().width() && b->height() >= b->sizeHint().height(), qPrintable(b->text()));
      // Both rectangles are in the group's own coordinates, so this also catches a button lying
      // over the frame or title.
      QVERIFY(group->contentsRect().contains(b->geometry()));
    }
  }
}

void TestRs232SetupWindow::columnsRunTopToBottom() {
  TFormRs232Setup window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  const RadioGroup* com = window.RadioGroupRSCom;
  for (int i = 0; i < 24; ++i) {
    // The 24 ports fill two columns of 12. Button 13 has row 1: it shares its x with button 12 and
    // its y with button 1, and lies below button 12.
    const int row = i % 12;
    QCOMPARE(com->button(i)->x(), com->button(i < 12 ? 0 : 12)->x());
    QCOMPARE(com->button(i)->y(), com->button(row)->y());
    // Row 0 is left out because the button before it, if there is one, ends the other column.
    if (row > 0) QVERIFY(com->button(i)->y() > com->button(i - 1)->y());
  }
  QVERIFY(com->button(12)->x() > com->button(11)->x());
  // "7" and "8" side by side.
  const RadioGroup* data = window.RadioGroupRsDataBit;
  QCOMPARE(data->button(1)->y(), data->button(0)->y());
  QVERIFY(data->button(1)->x() > data->button(0)->x());
}

void TestRs232SetupWindow::tabOrderFollowsTheFields() {
  TFormRs232Setup window;
  QList<QWidget*> expected;
  for (RadioGroup* group : Groups(window)) expected << group;
  expected << window.ButtonSet << window.ButtonCancel;
  // The focus chain visits the groups' buttons, then the two buttons.
  QList<QWidget*> visited;
  // The focus chain is a ring, so the walk ends when it comes back to the window.
  for (QWidget* w = window.nextInFocusChain(); w != &window; w = w->nextInFocusChain()) {
    if (!(w->focusPolicy() & Qt::TabFocus)) continue;
    // A radio button counts as its group, and neighbours with the same owner are merged into one
    // entry. A group whose buttons were split up in the chain would appear twice and fail the
    // comparison.
    QWidget* owner = qobject_cast<RadioGroup*>(w->parentWidget()) ? w->parentWidget() : w;
    if (visited.isEmpty() || visited.last() != owner) visited << owner;
  }
  QCOMPARE(visited, expected);
}

void TestRs232SetupWindow::showAndGetSetting_data() {
  QTest::addColumn<SerialSettings>("record");
  QTest::addColumn<QStringList>("captions");
  // Each number is an index into the items of its group: 2 is COM3, 11 is 115200, 1 is 8 data
  // bits, 2 is Even, 0 is 1 stop bit, 2 is RTS/CTS and 1 is Xon/Xoff.
  QTest::newRow("2,11,1,2,0,2,1") << SerialSettings{2, 11, 1, 2, 0, 2, 1}
                                  << QStringList{"COM3", "115200", "8", "Even", "1", "RTS/CTS", "Xon/Xoff"};
  QTest::newRow("defaults") << DefaultSerialSettings
                            << QStringList{"COM1", "9600", "8", "None", "1", "RTS", "None"};
  QTest::newRow("all zero") << SerialSettings{} << QStringList{"COM1", "300", "7", "None", "1", "None", "None"};
  QTest::newRow("all highest") << SerialSettings{23, 14, 1, 2, 2, 2, 1}
                               << QStringList{"COM24", "921600", "8", "Even", "2", "RTS/CTS", "Xon/Xoff"};
  // Port 12 is the first button of the second column, which shows that the index runs on across
  // columns.
  QTest::newRow("second column of ports") << SerialSettings{12, 8, 0, 1, 1, 0, 0}
                                          << QStringList{"COM13", "38400", "7", "Odd", "1.5", "None", "None"};
}

void TestRs232SetupWindow::showAndGetSetting() {
  QFETCH(SerialSettings, record);
  QFETCH(QStringList, captions);
  TFormRs232Setup window;
  SerialSettings edited = record;
  // The window keeps hold of this record: GetSetting takes no argument and writes into it later,
  // so the record must still exist then.
  window.SetSetting(edited);
  const QList<RadioGroup*> groups = Groups(window);
  for (int i = 0; i < groups.size(); ++i) QCOMPARE(CheckedCaption(groups[i]), captions[i]);
  // Showing a record must not change it.
  QCOMPARE(edited, record);

  // GetSetting writes every selection back over other values.
  edited = SerialSettings{7, 7, 0, 0, 0, 0, 0};
  window.GetSetting();
  QCOMPARE(edited, record);
}

void TestRs232SetupWindow::groupWithoutSelectionKeepsItsField() {
  TFormRs232Setup window;
  SerialSettings edited{2, 11, 1, 2, 0, 2, 1};
  window.SetSetting(edited);
  // With -1 no baud rate is selected, so its field must stay 11, while parity goes from 2 to 0.
  // The change in parity shows that GetSetting did write.
  window.RadioGroupRsBaudRate->setItemIndex(-1);
  window.RadioGroupRsParity->setItemIndex(0);
  window.GetSetting();
  // The outer parentheses keep the macro from splitting its arguments at the commas inside the
  // braces.
  QCOMPARE(edited, (SerialSettings{2, 11, 1, 0, 0, 2, 1}));
}

void TestRs232SetupWindow::placedAt100x100() {
  TFormRs232Setup window;
  // Moving the window elsewhere first shows that 100,100 is set on purpose and is not where the
  // window happened to be.
  window.move(400, 300);
  SerialSettings edited = DefaultSerialSettings;
  window.SetSetting(edited);
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(window.pos(), QPoint(100, 100));
}

void TestRs232SetupWindow::enterAndEscDoNotClose_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("onSetButton");
  // The second column tells whether the "Set" button gets the focus and the key; otherwise a radio
  // button does.
  QTest::newRow("Esc") << int(Qt::Key_Escape) << false;
  QTest::newRow("Esc on Set") << int(Qt::Key_Escape) << true;
  QTest::newRow("Return") << int(Qt::Key_Return) << false;
  QTest::newRow("Enter") << int(Qt::Key_Enter) << false;
}

void TestRs232SetupWindow::enterAndEscDoNotClose() {
  QFETCH(int, key);
  QFETCH(bool, onSetButton);
  TFormRs232Setup window;
  const SerialSettings before{2, 11, 1, 2, 0, 2, 1};
  SerialSettings edited = before;
  window.SetSetting(edited);
  ModalWatchdog watchdog;
  bool stillShown = false;
  // exec() blocks, so this runs inside its event loop, once the window is up. The locals captured
  // by reference outlive it.
  QTimer::singleShot(0, &window, [&] {
    // Selecting 300 makes the window differ from the record. A key that acted as "Set" would then
    // store 0 in place of 11, and the last comparison would show it.
    Click(window.RadioGroupRsBaudRate->button(0));
    QWidget* target = window.RadioGroupRsBaudRate->button(0);
    if (onSetButton) {
      window.ButtonSet->setFocus();
      target = window.ButtonSet;
    }
    QTest::keyClick(target, static_cast<Qt::Key>(key));
    // Lets a close that the key has queued take effect before the visibility is read.
    QCoreApplication::processEvents();
    stillShown = window.isVisible();
    // Ends exec(); it must come after stillShown is read, because it closes the window itself.
    window.ButtonCancelClick();
  });
  window.exec();
  QVERIFY(!watchdog.fired());
  QVERIFY(stillShown);
  QCOMPARE(edited, before);
}

void TestRs232SetupWindow::runWindow_data() {
  QTest::addColumn<QString>("ending");
  QTest::addColumn<SerialSettings>("expected");
  const SerialSettings before{2, 11, 1, 2, 0, 2, 1};
  // Only the baud rate, 11 to 7, and the parity, 2 to 1, differ from the starting record; each
  // other way to end the window must leave the record as it was.
  QTest::newRow("Set") << "Set" << SerialSettings{2, 7, 1, 1, 0, 2, 1};
  QTest::newRow("Cancel") << "Cancel" << before;
  QTest::newRow("close box") << "close box" << before;
  QTest::newRow("close()") << "close()" << before;
}

// Selects "19200" and "Odd" with the mouse, then ends the window one way.
void TestRs232SetupWindow::runWindow() {
  QFETCH(QString, ending);
  QFETCH(SerialSettings, expected);
  SerialSettings edited{2, 11, 1, 2, 0, 2, 1};
  ModalWatchdog watchdog;
  QPointer<TFormRs232Setup> shown;
  bool modal = false;
  QPoint position;
  // The window does not exist yet, so the timer has no context object, and the window is looked up
  // through FormRs232Setup when the timer fires.
  QTimer::singleShot(0, [&] {
    shown = FormRs232Setup;
    // With no window, modal stays false and the check after the run fails.
    if (!shown) return;
    // These values are taken while the window is open, because it is gone once the run returns.
    modal = shown->isVisible() && shown->isModal() && !shown->parentWidget();
    position = shown->pos();
    Click(shown->RadioGroupRsBaudRate->button(7));
    Click(shown->RadioGroupRsParity->button(1));
    if (ending == "Set") Click(shown->ButtonSet);
    else if (ending == "Cancel") Click(shown->ButtonCancel);
    else if (ending == "close box") CloseByCloseBox(shown);
    else shown->close();
  });
  // Returns once the window has ended, so the timer's function has done its work by the checks
  // below.
  RunSerialSetupWindow(edited);
  QVERIFY(!watchdog.fired());
  QVERIFY(modal);
  QCOMPARE(position, QPoint(100, 100));
  QCOMPARE(edited, expected);
  // The run must clear the global pointer and delete the window, not just hide it: the QPointer
  // turns null on deletion, and the loop looks for a second window left behind.
  QVERIFY(!FormRs232Setup);
  QVERIFY(shown.isNull());
  for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<TFormRs232Setup*>(w));
}

QTEST_MAIN(TestRs232SetupWindow)
#include "test_rs232_setup_window.moc"
