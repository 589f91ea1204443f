// Start-up against a pseudo-terminal standing in for the serial port, a
// receive log held by another opener, saved settings; the settings text, the
// modem lamps and the serial state's switch.
#include <QSignalSpy>
#include <QTest>

#include "WindowReceiveHelpers.h"
#include "serial/PtyPeer.h"
#include "support/MainWindowFixture.h"

// The settings travel through the test data table as a typed column, so the struct has to be known
// to Qt's meta-type system before addColumn and QFETCH name it below.
Q_DECLARE_METATYPE(SerialSettings)

class TestMainPortState : public QObject {
  Q_OBJECT
 private slots:
  void opensCom1AtStart();
  void com1MissingAtStart();
  void lockedReceiveLogClosesThePortAgain();
  void savedSettingsChooseThePort();
  // Qt Test runs this first and then settingsText() once per row: four named rows and fifteen baud
  // rows make 19 runs, each with its own window.
  void settingsText_data();
  void settingsText();
  void settingsTextEmptyWhileClosed();
  void modemLamps_data();
  void modemLamps();
  void pollRefreshesLampsOnlyWhileOpen();
  void setComStateRunsTheSwitchOnlyOnChange();
};

void TestMainPortState::opensCom1AtStart() {
  MainWindowFixture fixture;
  // The peer puts its "COM1" entry into the fixture's folder, so it has to exist before Start(),
  // which opens the port.
  PtyPeer peer(fixture.folder.path(), "COM1");
  QVERIFY(peer.isValid());
  TFormMain& w = fixture.Start();
  QVERIFY(fixture.dialogs.messages.isEmpty());
  QVERIFY(w.ComOpen);
  QCOMPARE(w.ShapeCom->brushColor(), Lime);
  QCOMPARE(w.RadioGroupRs232Switch->itemIndex(), 0);
  QCOMPARE(w.StatusBar1->PanelText(1), QString("COM1 9600,N,8,1 RTS "));
  QCOMPARE(w.StatusBar1->PanelText(0), QString());
  QCOMPARE(w.StatusBar1->PanelText(2), QString());
  QVERIFY(w.ReceiveLogHandle.IsOpen());
  QVERIFY(w.Timer1->isActive());
  // The port really is the pty: what the window sends arrives at the peer.
  QVERIFY(WriteSerial(w.ComHandle, "ping", 4));
  QCOMPARE(peer.receive(4), QByteArray("ping"));
}

void TestMainPortState::com1MissingAtStart() {
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  QCOMPARE(fixture.dialogs.messages, QStringList{"Open COM port Error"});
  QVERIFY(!w.ComOpen);
  // Index 0 of the switch is on and 1 is off; a failed open moves it to off.
  QCOMPARE(w.RadioGroupRs232Switch->itemIndex(), 1);
  QCOMPARE(w.ShapeCom->brushColor(), Red);
  QCOMPARE(w.StatusBar1->PanelText(1), QString());
  // The log is open all the same, created empty.
  QVERIFY(w.ReceiveLogHandle.IsOpen());
  QCOMPARE(FileSize(fixture.folder.file("Receive.tmp")), 0);
}

void TestMainPortState::lockedReceiveLogClosesThePortAgain() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  fixture.folder.write("Receive.tmp", "held");
  // The lock is taken before Start(), so the window's own attempt to open the log is the one that
  // fails.
  FileLock other(fixture.folder.file("Receive.tmp"));
  QVERIFY(other.held());
  TFormMain& w = fixture.Start();
  QVERIFY(fixture.dialogs.messages.isEmpty());  // no message for the log
  QVERIFY(!w.ReceiveLogHandle.IsOpen());
  QVERIFY(!w.ComOpen);
  QCOMPARE(w.ShapeCom->brushColor(), Red);
  QCOMPARE(w.RadioGroupRs232Switch->itemIndex(), 1);
  // ShowComSetting() writes an empty panel while the port is closed, so this text shows that the
  // port had been open and was closed again afterwards. With COM1 missing the panel stays empty
  // instead.
  QCOMPARE(w.StatusBar1->PanelText(1), QString("COM1 9600,N,8,1 RTS "));
  // The log was left as it was.
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("held"));
  // Without a log the poll still counts and shows what arrives.
  AddTcpReply(w, "ab\n");
  QVERIFY(WaitForReceived(w, 3));
  QCOMPARE(w.RichEditRText->Text(), QByteArray("ab\n"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("held"));
}

void TestMainPortState::savedSettingsChooseThePort() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM3");
  // Seven bytes in the field order of SerialSettings: 2 gives COM3 and 0x0b, which is 11, gives
  // 115200. The explicit length is needed because the fifth byte is zero and would otherwise end
  // the array after four. Only COM3 has a peer here, so the port can open only if the file was
  // read.
  fixture.folder.write("Varnolt.dat", QByteArray("\x02\x0b\x01\x02\x00\x02\x01", 7));
  TFormMain& w = fixture.Start();
  QVERIFY(fixture.dialogs.messages.isEmpty());
  QVERIFY(w.ComOpen);
  QCOMPARE(w.ComSetting, (SerialSettings{2, 11, 1, 2, 0, 2, 1}));
  QCOMPARE(w.StatusBar1->PanelText(1), QString("COM3 115200,E,8,1 RTS/CTS  Xon/Xoff "));
}

void TestMainPortState::settingsText_data() {
  QTest::addColumn<SerialSettings>("settings");
  QTest::addColumn<QString>("text");
  // The fields run port, baud, data bits, parity, stop bits, RTS mode, Xon/Xoff. Port is
  // zero-based, so 0 reads COM1; baud 5 is 9600, data bits 1 is 8, parity 0 is N, stop bits 0 is
  // 1, and RTS mode 1 is RTS. The trailing space is part of the expected text.
  QTest::newRow("defaults") << SerialSettings{0, 5, 1, 0, 0, 1, 0} << "COM1 9600,N,8,1 RTS ";
  QTest::newRow("COM10 Xon/Xoff") << SerialSettings{9, 11, 0, 2, 2, 0, 1} << "COM10 115200,E,7,2 None  Xon/Xoff ";
  QTest::newRow("lowest") << SerialSettings{0, 0, 0, 1, 1, 0, 0} << "COM1 300,O,7,1.5 None ";
  QTest::newRow("highest") << SerialSettings{23, 14, 1, 2, 2, 2, 1} << "COM24 921600,E,8,2 RTS/CTS  Xon/Xoff ";
  const char* bauds[] = {"300",   "600",   "1200",  "2400",   "4800",   "9600",   "14400", "19200",
                         "38400", "56000", "57600", "115200", "230400", "460800", "921600"};
  // The table's position is the baud index, so its order matters: b = 5 must give "COM5 9600,N,8,1
  // RTS ".
  for (std::uint8_t b = 0; b < 15; ++b)
    QTest::addRow("baud %s", bauds[b]) << SerialSettings{4, b, 1, 0, 0, 1, 0}
                                       << QString("COM5 %1,N,8,1 RTS ").arg(bauds[b]);
}

void TestMainPortState::settingsText() {
  QFETCH(SerialSettings, settings);
  QFETCH(QString, text);
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  QVERIFY(w.ComOpen);
  // The text comes from the argument, not from the port in use, which remains COM1. The port must
  // be open, or every row would get an empty panel.
  w.ShowComSetting(settings);
  QCOMPARE(w.StatusBar1->PanelText(1), text);
}

void TestMainPortState::settingsTextEmptyWhileClosed() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  // The switch closes the port; the panel keeps its text until the next call.
  w.RadioGroupRs232Switch->setItemIndex(1);
  QVERIFY(!w.ComOpen);
  QCOMPARE(w.StatusBar1->PanelText(1), QString("COM1 9600,N,8,1 RTS "));
  w.ShowComSetting(w.ComSetting);
  QCOMPARE(w.StatusBar1->PanelText(1), QString());
  // Switching it on again leaves the panel empty.
  w.RadioGroupRs232Switch->setItemIndex(0);
  QVERIFY(w.ComOpen);
  QCOMPARE(w.StatusBar1->PanelText(1), QString());
}

void TestMainPortState::modemLamps_data() {
  QTest::addColumn<bool>("cts");
  QTest::addColumn<bool>("dsr");
  QTest::addColumn<bool>("ring");
  QTest::addColumn<bool>("carrier");
  // The order is CTS, DSR, ring, carrier. Ring has its colours reversed, Red when set and Lime
  // when clear, which is why "ring only" expects four Reds.
  QTest::addColumn<QList<QColor>>("lamps");
  QTest::newRow("all set") << true << true << true << true << QList<QColor>{Lime, Lime, Red, Lime};
  QTest::newRow("all clear") << false << false << false << false << QList<QColor>{Red, Red, Lime, Red};
  QTest::newRow("CTS only") << true << false << false << false << QList<QColor>{Lime, Red, Lime, Red};
  QTest::newRow("ring only") << false << false << true << false << QList<QColor>{Red, Red, Red, Red};
  QTest::newRow("CD only") << false << false << false << true << QList<QColor>{Red, Red, Lime, Lime};
}

void TestMainPortState::modemLamps() {
  QFETCH(bool, cts);
  QFETCH(bool, dsr);
  QFETCH(bool, ring);
  QFETCH(bool, carrier);
  QFETCH(QList<QColor>, lamps);
  // Declared before the fixture, so it is destroyed after the window that reads from it.
  FakeModemLines lines;
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  // With the poll stopped, the colours compared below come from the direct call.
  w.Timer1->stop();
  lines.cts = cts;
  lines.dsr = dsr;
  lines.ring = ring;
  lines.carrier = carrier;
  w.ShowModemStatus();
  QCOMPARE(ModemLamps(w), lamps);
}

void TestMainPortState::pollRefreshesLampsOnlyWhileOpen() {
  FakeModemLines lines;
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  lines.Set(true);
  QTRY_COMPARE(ModemLamps(w), (QList<QColor>{Lime, Lime, Red, Lime}));
  lines.Set(false);
  // Going from all set to all clear changes all four lamps, so neither wait can be met by colours
  // left from the other.
  QTRY_COMPARE(ModemLamps(w), (QList<QColor>{Red, Red, Lime, Red}));
  // Closed: the lamps keep the colours of the last refresh.
  w.RadioGroupRs232Switch->setItemIndex(1);
  QVERIFY(!w.ComOpen);
  lines.Set(true);
  // Taken after the port closed. An unchanged count shows that the poll no longer reads the lines
  // at all, not merely that it leaves the lamps alone.
  const int reads = lines.reads;
  QTest::qWait(100);
  QCOMPARE(lines.reads.load(), reads);
  QCOMPARE(ModemLamps(w), (QList<QColor>{Red, Red, Lime, Red}));
}

void TestMainPortState::setComStateRunsTheSwitchOnlyOnChange() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& w = fixture.Start();
  QVERIFY(w.ComOpen);
  w.Timer1->stop();
  QList<bool> seen;  // ComOpen as the switch's handler finds it
  QObject::connect(w.RadioGroupRs232Switch, &RadioGroup::Click, &w, [&] { seen.append(w.ComOpen); });

  // The port is open and the switch already on, so nothing moves and no click follows.
  w.SetComState(true);
  QVERIFY(seen.isEmpty());
  QVERIFY(w.ComOpen);
  QCOMPARE(w.ShapeCom->brushColor(), Lime);

  // Kept because SetComState(false) only marks the port closed. The copy proves that the handle
  // still works, and the test then has to close it itself.
  const ComPortHandle handle = w.ComHandle;
  w.SetComState(false);
  QCOMPARE(seen, QList<bool>{false});  // the flag was cleared before the switch moved
  QVERIFY(!w.ComOpen);
  QCOMPARE(w.ShapeCom->brushColor(), Red);
  QCOMPARE(w.RadioGroupRs232Switch->itemIndex(), 1);
  // The handler found the port marked closed and left the handle alone.
  QVERIFY(WriteSerial(handle, "x", 1));
  QCOMPARE(peer.receive(1), QByteArray("x"));
  CloseSerialPort(handle);

  // Already closed and switched off, so the handler's count stays at one.
  w.SetComState(false);
  QCOMPARE(seen.size(), 1);
}

QTEST_MAIN(TestMainPortState)
#include "test_main_port_state.moc"
