// The twelve transmit buffers and three hex rows as the user switches between
// them, "&Open File" appending to the current one, and "&Clear Transmissive".
#include <QRadioButton>
#include <QTest>

#include "support/MainWindowFixture.h"

class TestTransmitBuffers : public QObject {
  Q_OBJECT
 private slots:
  void eachBufferKeepsItsTextAcrossSwitches();
  void eachHexRowKeepsItsTextAcrossSwitches();
  void pickingTheCurrentItemMovesNothing();
  void openedFileTextBelongsToTheBufferCurrentThen();
  void clearTransmissiveEmptiesEverythingAndKeepsTheSelections();
};

void TestTransmitBuffers::eachBufferKeepsItsTextAcrossSwitches() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QTest::keyClicks(window.RichEditTText, "A");
  window.RadioGroupSelect->setItemIndex(1);
  QCOMPARE(window.RichEditTText->Text(), QByteArray());
  QTest::keyClicks(window.RichEditTText, "B");
  window.RadioGroupSelect->setItemIndex(0);
  QCOMPARE(window.RichEditTText->Text(), QByteArray("A"));
  QCOMPARE(window.CurrentBuffer, 0);
  window.RadioGroupSelect->setItemIndex(1);
  QCOMPARE(window.RichEditTText->Text(), QByteArray("B"));
  QCOMPARE(window.CurrentBuffer, 1);
  QCOMPARE(window.TransmitBuffers[0], std::string("A"));
  // Typed line breaks travel as CR LF and come back as line breaks.
  QTest::keyClick(window.RichEditTText, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(window.RichEditTText, Qt::Key_Return);
  QTest::keyClicks(window.RichEditTText, "C");
  window.RadioGroupSelect->setItemIndex(11);
  QCOMPARE(window.TransmitBuffers[1], std::string("B\r\nC"));
  window.RadioGroupSelect->setItemIndex(1);
  QCOMPARE(window.RichEditTText->Text(), QByteArray("B\r\nC"));
  // The user's click on a radio button goes the same way.
  QTest::mouseClick(window.RadioGroupSelect->button(0), Qt::LeftButton);
  QCOMPARE(window.RadioGroupSelect->itemIndex(), 0);
  QCOMPARE(window.RichEditTText->Text(), QByteArray("A"));
}

void TestTransmitBuffers::eachHexRowKeepsItsTextAcrossSwitches() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QTest::keyClicks(window.EditHexData, "41 42");
  window.RadioGroupHexData->setItemIndex(1);
  QCOMPARE(window.EditHexData->Text(), QByteArray());
  QTest::keyClicks(window.EditHexData, "0D0A");
  window.RadioGroupHexData->setItemIndex(2);
  QTest::keyClicks(window.EditHexData, "FF");
  window.RadioGroupHexData->setItemIndex(0);
  QCOMPARE(window.EditHexData->Text(), QByteArray("41 42"));
  window.RadioGroupHexData->setItemIndex(1);
  QCOMPARE(window.EditHexData->Text(), QByteArray("0D0A"));
  window.RadioGroupHexData->setItemIndex(2);
  QCOMPARE(window.EditHexData->Text(), QByteArray("FF"));
  QCOMPARE(window.CurrentHexRow, 2);
  QCOMPARE(window.HexRows[0], std::string("41 42"));
  QCOMPARE(window.HexRows[1], std::string("0D0A"));
  // The transmit buffers are not involved.
  QCOMPARE(window.CurrentBuffer, 0);
  for (const std::string& text : window.TransmitBuffers) QVERIFY(text.empty());
}

void TestTransmitBuffers::pickingTheCurrentItemMovesNothing() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  window.RadioGroupSelect->setItemIndex(3);
  window.RadioGroupHexData->setItemIndex(1);
  QTest::keyClicks(window.RichEditTText, "typed");
  QTest::keyClicks(window.EditHexData, "AA");
  window.RadioGroupSelect->setItemIndex(3);
  window.RadioGroupHexData->setItemIndex(1);
  QTest::mouseClick(window.RadioGroupSelect->button(3), Qt::LeftButton);
  QTest::mouseClick(window.RadioGroupHexData->button(1), Qt::LeftButton);
  QCOMPARE(window.RichEditTText->Text(), QByteArray("typed"));
  QCOMPARE(window.EditHexData->Text(), QByteArray("AA"));
  // The entries still hold what the editors held when they were shown.
  QVERIFY(window.TransmitBuffers[3].empty());
  QVERIFY(window.HexRows[1].empty());
}

void TestTransmitBuffers::openedFileTextBelongsToTheBufferCurrentThen() {
  MainWindowFixture fixture;
  fixture.folder.write("in.txt", "from file\r\n");
  TFormMain& window = fixture.Start();
  window.RadioGroupSelect->setItemIndex(6);
  QTest::keyClicks(window.RichEditTText, "typed ");
  fixture.dialogs.openFiles.push_back(fixture.folder.file("in.txt"));
  window.OpenFile1->trigger();
  QCOMPARE(window.RichEditTText->Text(), QByteArray("typed from file\r\n"));
  QVERIFY(window.TransmitBuffers[6].empty());  // the editor is the live text
  window.RadioGroupSelect->setItemIndex(0);
  QCOMPARE(window.TransmitBuffers[6], std::string("typed from file\r\n"));
  QCOMPARE(window.RichEditTText->Text(), QByteArray());
  window.RadioGroupSelect->setItemIndex(6);
  QCOMPARE(window.RichEditTText->Text(), QByteArray("typed from file\r\n"));
}

void TestTransmitBuffers::clearTransmissiveEmptiesEverythingAndKeepsTheSelections() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  for (int i = 0; i < TransmitBufferCount; ++i) {
    window.RadioGroupSelect->setItemIndex(i);
    QTest::keyClicks(window.RichEditTText, QString("buffer %1").arg(i + 1));
  }
  for (int i = 0; i < HexRowCount; ++i) {
    window.RadioGroupHexData->setItemIndex(i);
    QTest::keyClicks(window.EditHexData, QString("0%1").arg(i + 1));
  }
  window.RadioGroupSelect->setItemIndex(4);
  window.RadioGroupHexData->setItemIndex(2);
  QCOMPARE(window.RichEditTText->Text(), QByteArray("buffer 5"));

  window.ClearTransmissive1->trigger();
  QCOMPARE(window.RichEditTText->Text(), QByteArray());
  QCOMPARE(window.EditHexData->Text(), QByteArray());
  for (const std::string& text : window.TransmitBuffers) QVERIFY(text.empty());
  for (const std::string& text : window.HexRows) QVERIFY(text.empty());
  QCOMPARE(window.RadioGroupSelect->itemIndex(), 4);
  QCOMPARE(window.RadioGroupHexData->itemIndex(), 2);
  QCOMPARE(window.CurrentBuffer, 4);
  QCOMPARE(window.CurrentHexRow, 2);
  QVERIFY(fixture.dialogs.questions.isEmpty());
  QVERIFY(!fixture.folder.exists("Save.dat"));

  QTest::keyClicks(window.RichEditTText, "after");
  QTest::keyClicks(window.EditHexData, "EE");
  window.RadioGroupSelect->setItemIndex(0);
  window.RadioGroupHexData->setItemIndex(0);
  QCOMPARE(window.TransmitBuffers[4], std::string("after"));
  QCOMPARE(window.HexRows[2], std::string("EE"));
  for (int i = 0; i < TransmitBufferCount; ++i)
    if (i != 4) QVERIFY2(window.TransmitBuffers[i].empty(), qPrintable(QString::number(i)));
  QVERIFY(window.HexRows[0].empty() && window.HexRows[1].empty());
}

QTEST_MAIN(TestTransmitBuffers)
#include "test_transmit_buffers.moc"
