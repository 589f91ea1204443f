/*
 * Starts the main window through the fixture and checks the state a start without a serial port
 * leaves: one error message, the default settings, the title and the position.
 */
#include <QTest>

#include "support/MainWindowFixture.h"

class TestMainWindowStart : public QObject {
  Q_OBJECT
 private slots:
  void startsInAnEmptyFolder();
};

void TestMainWindowStart::startsInAnEmptyFolder() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  // No serial port: the message, the switch at OFF, the lamp red, no settings text.
  QCOMPARE(fixture.dialogs.messages, QStringList{"Open COM port Error"});
  QCOMPARE(window.RadioGroupRs232Switch->itemIndex(), 1);
  QVERIFY(!window.ComOpen);
  QCOMPARE(window.StatusBar1->PanelText(1), QString());
  // The start alone creates Receive.tmp; the two .dat files must not appear yet.
  QVERIFY(fixture.folder.exists("Receive.tmp"));
  QVERIFY(!fixture.folder.exists("Save.dat"));
  QVERIFY(!fixture.folder.exists("Varnolt.dat"));
  QCOMPARE(window.ComSetting, DefaultSerialSettings);
  QCOMPARE(window.windowTitle(), QString("Varnolt"));
  QCOMPARE(window.pos(), QPoint(60, 60));
}

QTEST_MAIN(TestMainWindowStart)
#include "test_main_window_start.moc"
