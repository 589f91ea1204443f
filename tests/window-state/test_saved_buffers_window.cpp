// "Save.dat" through the main window: written when leaving is confirmed,
// loaded once at the first activation, damaged files taken safely.
#include <QTest>

#include <csignal>
#include <sys/resource.h>

#include "OtherOpener.h"
#include "SaveDatBytes.h"
#include "app/Rs232Setup.h"
#include "support/MainWindowFixture.h"

namespace {

// The conversion goes by length, so a zero byte inside an entry would stay in the result and show
// up in a comparison.
QByteArray Bytes(const std::string& text) { return QByteArray::fromStdString(text); }

// The fifteen texts as the window holds them, the current ones from their editors.
QList<QByteArray> WindowTexts(const TFormMain& window) {
  QList<QByteArray> out;
  // Text typed since the last switch is not yet in the stored entry, so reading the array alone
  // would miss it.
  for (int i = 0; i < TransmitBufferCount; ++i)
    out << (i == window.CurrentBuffer ? window.RichEditTText->Text() : Bytes(window.TransmitBuffers[i]));
  // Rows follow the twelve buffers, in the order of the bodies in the file: row 1 is element 13.
  for (int i = 0; i < HexRowCount; ++i)
    out << (i == window.CurrentHexRow ? window.EditHexData->Text() : Bytes(window.HexRows[i]));
  return out;
}

// Types text as key presses, also characters beyond ASCII (é, ÿ).
void Type(QWidget* widget, const QString& text) {
  // The character travels as the text of the event with no key code, so it does not need a key of
  // its own.
  for (QChar c : text) QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The bodies all differ, from "buffer 0" to "buffer 11" and "00" to "02", so a text that lands in
// the wrong entry is noticed.
QList<QByteArray> NumberedBodies() {
  QList<QByteArray> out;
  for (int i = 0; i < TransmitBufferCount; ++i) out << "buffer " + QByteArray::number(i);
  for (int i = 0; i < HexRowCount; ++i) out << "0" + QByteArray::number(i);
  return out;
}

// Fills up to fifteen with empty texts, to match the length of what WindowTexts returns; a list
// that is already full comes back unchanged.
QList<QByteArray> Padded(QList<QByteArray> texts) {
  while (texts.size() < TransmitBufferCount + HexRowCount) texts << QByteArray();
  return texts;
}

// Counts the activations a window receives.
class ActivationCounter : public QObject {
 public:
  // The count belongs to the caller and is held by reference, so it has to outlive this object.
  ActivationCounter(QWidget& window, int& count) : count_(count) { window.installEventFilter(this); }
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::WindowActivate) ++count_;
    // False passes the event on, so the window still handles the activation that is being counted.
    return false;
  }

 private:
  int& count_;
};

}  // namespace

// Checks what the window makes of "Save.dat" and what it writes back. A test usually puts bytes
// built by SaveDatBytes.h into the folder, starts the window, which loads them at its first
// activation, and compares WindowTexts with the expected fifteen texts. CloseAnsweringYes then
// triggers the write. Anything meant to disturb the load must exist before the start, while
// obstacles to the write alone can come after it.
class TestSavedBuffersWindow : public QObject {
  Q_OBJECT
 private slots:
  void freshYesWritesTheEmptyHeader();
  void clearTransmissiveThenYesWritesFifteenEmptyBodies();
  void everyTextAndSelectionComesBackAfterARestart();
  void storedIndicesAreTakenSafely_data();
  void storedIndicesAreTakenSafely();
  void zeroByteEndsItsBodysText();
  void longHexRowLoadsWhole();
  void damagedFilesLoadWhatIsThere_data();
  void damagedFilesLoadWhatIsThere();
  void bytesBehindTheBodiesAreNeverRead();
  void unwritableSaveDatClosesSilently_data();
  void unwritableSaveDatClosesSilently();
  void saveDatHeldByAnotherOpenerLoadsNothing();
  void laterActivationsLoadNothing();
  void commandsDuringTheLoadFindTheLoadedState();
};

void TestSavedBuffersWindow::freshYesWritesTheEmptyHeader() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QCOMPARE(window.RadioGroupSelect->itemIndex(), 0);
  QCOMPARE(window.RadioGroupHexData->itemIndex(), 0);
  QCOMPARE(window.RadioGroupSend->itemIndex(), PortParallel);
  fixture.CloseAnsweringYes();
  QVERIFY(!window.isVisible());
  const QByteArray file = fixture.folder.read("Save.dat");
  QCOMPARE(file.size(), 532);
  QCOMPARE(WordAt(file, 0), 83);
  QCOMPARE(WordAt(file, 4), 15);
  // 524 bytes are the 131 words behind the first two: three indices of 0 and 128 lengths of 0.
  QCOMPARE(file.mid(8), QByteArray(524, '\0'));
  // Only the file itself is left in the folder (no temporary beside it).
  QCOMPARE(QDir(fixture.folder.qpath()).entryList({"Save.dat*"}, QDir::Files | QDir::System),
           QStringList{"Save.dat"});
}

void TestSavedBuffersWindow::clearTransmissiveThenYesWritesFifteenEmptyBodies() {
  MainWindowFixture fixture;
  fixture.folder.write("Save.dat", SaveDatFile(9, 2, PortUsb, NumberedBodies()));
  TFormMain& window = fixture.Start();
  // Shows that the file was loaded; otherwise the empty bodies below would prove nothing about the
  // command.
  QCOMPARE(window.RichEditTText->Text(), QByteArray("buffer 9"));
  window.ClearTransmissive1->trigger();
  fixture.CloseAnsweringYes();
  // The command empties the texts but leaves the selections, so 9, 2 and the port are still in the
  // header. All fifteen bodies had content, so one left over would make the file longer than 532
  // bytes.
  QCOMPARE(fixture.folder.read("Save.dat"), SaveDatHeader(9, 2, PortUsb));
}

void TestSavedBuffersWindow::everyTextAndSelectionComesBackAfterARestart() {
  MainWindowFixture fixture;
  TFormMain& first = fixture.Start();
  QByteArray high;
  for (int c = 0x80; c <= 0xFF; ++c) high += char(c);
  QByteArray controls;
  // Zero is left out because a zero byte ends a body's text on loading. CR and LF are skipped here
  // and covered by texts of their own, which leaves 29 control bytes.
  for (int c = 0x01; c < 0x20; ++c)
    if (c != '\r' && c != '\n') controls += char(c);
  // Each buffer gets its own text, set into the view or typed, then a switch.
  const QList<QByteArray> setTexts = {high, "two\r\nlines\r\n", controls + "\x7F", "\r\n\r\n", "plain"};
  for (int i = 0; i < TransmitBufferCount; ++i) {
    // Each switch stores the text of the buffer being left, so the loop fills all twelve entries
    // except the last, which is still in the editor when it ends.
    first.RadioGroupSelect->setItemIndex(i);
    if (i < setTexts.size())
      first.RichEditTText->SetText(setTexts[i]);
    else
      Type(first.RichEditTText, QString("typed %1 \u00e9\u00ff").arg(i));
  }
  for (int i = 0; i < HexRowCount; ++i) {
    first.RadioGroupHexData->setItemIndex(i);
    QTest::keyClicks(first.EditHexData, QString("1B 4%1").arg(i));
  }
  // The current entries are left with text typed since their last switch.
  first.RadioGroupSelect->setItemIndex(7);
  // The cursor has to go to the end first, since a buffer just switched to takes typed text at its
  // start.
  QTest::keyClick(first.RichEditTText, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(first.RichEditTText, Qt::Key_Return);
  QTest::keyClicks(first.RichEditTText, "more");
  first.RadioGroupHexData->setItemIndex(1);
  QTest::keyClicks(first.EditHexData, " 0D");
  first.RadioGroupSend->setItemIndex(PortTcp);
  const QList<QByteArray> before = WindowTexts(first);
  QCOMPARE(before[0], high);
  // The two characters beyond ASCII are held as one byte each, E9 and FF, and the Return key has
  // added CR LF.
  QCOMPARE(before[7], QByteArray("typed 7 \xE9\xFF\r\nmore"));
  QCOMPARE(before[13], QByteArray("1B 41 0D"));
  fixture.CloseAnsweringYes();
  qsizetype bodies = 0;
  for (const QByteArray& text : before) bodies += text.size();
  // The bodies follow one another without separators, so the header and the sum of the texts
  // account for the whole file.
  QCOMPARE(fixture.folder.read("Save.dat").size(), 532 + bodies);

  // This destroys the first window, so `first` must not be used from here on; its texts were
  // copied into `before` for that reason.
  fixture.window.reset();
  TFormMain& second = fixture.Start();
  QCOMPARE(second.CurrentBuffer, 7);
  QCOMPARE(second.RadioGroupSelect->itemIndex(), 7);
  QCOMPARE(second.CurrentHexRow, 1);
  QCOMPARE(second.RadioGroupHexData->itemIndex(), 1);
  QCOMPARE(second.RadioGroupSend->itemIndex(), PortTcp);
  // Equal lists mean that each text came back under its own index and kept its bytes, including
  // line ends, control bytes and bytes from 0x80 up.
  QCOMPARE(WindowTexts(second), before);
  // The stored entries, not only the editors, hold the texts.
  for (int i = 0; i < TransmitBufferCount; ++i) QCOMPARE(Bytes(second.TransmitBuffers[i]), before[i]);
  for (int i = 0; i < HexRowCount; ++i) QCOMPARE(Bytes(second.HexRows[i]), before[TransmitBufferCount + i]);
}

void TestSavedBuffersWindow::storedIndicesAreTakenSafely_data() {
  // The first three columns are written into the header, the last three are what the window must
  // show for them.
  QTest::addColumn<int>("storedBuffer");
  QTest::addColumn<int>("storedRow");
  QTest::addColumn<int>("storedSend");
  QTest::addColumn<int>("buffer");
  QTest::addColumn<int>("row");
  QTest::addColumn<int>("send");
  QTest::newRow("last of each") << 11 << 2 << 3 << 11 << 2 << 3;
  // Valid buffers are 0 to 11. A value outside on either side gives 0, not the nearest valid
  // index; hex rows, valid from 0 to 2, behave the same.
  QTest::newRow("buffer 12 is the first") << 12 << 1 << 1 << 0 << 1 << 1;
  QTest::newRow("buffer -1 is the first") << -1 << 1 << 2 << 0 << 1 << 2;
  QTest::newRow("hex row 3 is the first") << 5 << 3 << 0 << 5 << 0 << 0;
  QTest::newRow("hex row -1 is the first") << 5 << -1 << 0 << 5 << 0 << 0;
  // The send group differs from the other two: a value above the last port becomes the last, so 7
  // gives 3.
  QTest::newRow("send 7 is TCP/IP") << 1 << 1 << 7 << 1 << 1 << 3;
  // Negative values give -1, which leaves no port selected; there is no fallback to the first.
  QTest::newRow("send -2 selects nothing") << 1 << 1 << -2 << 1 << 1 << -1;
  QTest::newRow("send -1 selects nothing") << 1 << 1 << -1 << 1 << 1 << -1;
}

void TestSavedBuffersWindow::storedIndicesAreTakenSafely() {
  QFETCH(int, storedBuffer);
  QFETCH(int, storedRow);
  QFETCH(int, storedSend);
  QFETCH(int, buffer);
  QFETCH(int, row);
  QFETCH(int, send);
  MainWindowFixture fixture;
  const QList<QByteArray> bodies = NumberedBodies();
  fixture.folder.write("Save.dat", SaveDatFile(storedBuffer, storedRow, storedSend, bodies));
  TFormMain& window = fixture.Start();
  QCOMPARE(window.CurrentBuffer, buffer);
  QCOMPARE(window.RadioGroupSelect->itemIndex(), buffer);
  QCOMPARE(window.CurrentHexRow, row);
  QCOMPARE(window.RadioGroupHexData->itemIndex(), row);
  QCOMPARE(window.RadioGroupSend->itemIndex(), send);
  // No text moved while the groups were set: every entry is its own body.
  QCOMPARE(WindowTexts(window), bodies);
  QCOMPARE(window.RichEditTText->Text(), bodies[buffer]);
  QCOMPARE(window.EditHexData->Text(), bodies[TransmitBufferCount + row]);
  for (int i = 0; i < TransmitBufferCount; ++i) QCOMPARE(Bytes(window.TransmitBuffers[i]), bodies[i]);
}

void TestSavedBuffersWindow::zeroByteEndsItsBodysText() {
  MainWindowFixture fixture;
  QList<QByteArray> bodies = NumberedBodies();
  // The length is given because the literal contains a zero byte: 6 + 1 + 5 = 12.
  bodies[0] = QByteArray("before\0after", 12);
  // The literal is split because "\041" would be read as a single octal escape; this way it is a
  // zero byte followed by "41".
  bodies[12] = QByteArray("\0" "41", 3);
  fixture.folder.write("Save.dat", SaveDatFile(0, 0, 0, bodies));
  TFormMain& window = fixture.Start();
  QList<QByteArray> expected = NumberedBodies();
  // Only the text is cut. The body still takes its full 12 bytes in the file, so the bodies behind
  // it start where they should and load unchanged.
  expected[0] = "before";
  expected[12] = "";
  QCOMPARE(WindowTexts(window), expected);
  QCOMPARE(window.RichEditTText->Text(), QByteArray("before"));
}

void TestSavedBuffersWindow::longHexRowLoadsWhole() {
  MainWindowFixture fixture;
  QByteArray row;
  while (row.size() < 600) row += "AB ";
  QList<QByteArray> bodies = Padded({"text"});
  // Element 14 is row 2, as twelve buffers come first; the stored row index 2 makes it the one in
  // the editor.
  bodies[14] = row;
  fixture.folder.write("Save.dat", SaveDatFile(0, 2, 0, bodies));
  TFormMain& window = fixture.Start();
  QCOMPARE(window.EditHexData->Text(), row);
  // Switching away and back keeps it whole; typing cannot make it longer.
  window.RadioGroupHexData->setItemIndex(0);
  window.RadioGroupHexData->setItemIndex(2);
  QCOMPARE(window.EditHexData->Text(), row);
  // With the cursor at the end, accepted keys would append to the row, so an unchanged text means
  // that they were refused.
  QTest::keyClick(window.EditHexData, Qt::Key_End);
  QTest::keyClicks(window.EditHexData, "CD");
  QCOMPARE(window.EditHexData->Text(), row);
}

void TestSavedBuffersWindow::damagedFilesLoadWhatIsThere_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<int>("buffer");
  QTest::addColumn<QList<QByteArray>>("texts");
  // The bodies without their header, so that each case can put a faulty header in front of sound
  // bodies.
  const QByteArray fifteen = SaveDatFile(0, 0, 0, NumberedBodies()).mid(532);
  QList<std::int32_t> lengths;
  for (const QByteArray& body : NumberedBodies()) lengths << std::int32_t(body.size());

  QList<std::int32_t> negative = lengths;
  // Bodies 0 to 2 are read before the bad length is met. The lengths behind it are valid, yet
  // nothing is taken for them, as their position depends on the bad one.
  negative[3] = -5;
  QTest::newRow("negative length: that body and all after it empty")
      << SaveDatHeader(2, 0, 0, negative) + fifteen << 2
      << Padded({"buffer 0", "buffer 1", "buffer 2"});

  // The first body takes 3 of the 10 bytes, the second asks for 100 and gets the 7 that remain,
  // and the third finds nothing left.
  QTest::newRow("length past the end: the bytes that are there")
      << SaveDatHeader(1, 0, 0, {3, 100, 4}) + "abcdefghij" << 1 << Padded({"abc", "defghij"});

  // 2 + 0x7FFFFFFF is already beyond a signed 32-bit integer, so this case also catches a running
  // total kept in one.
  QTest::newRow("huge length takes the rest of the file")
      << SaveDatHeader(0, 0, 0, {2, 0x7FFFFFFF, 0x7FFFFFFF}) + "xyz..." << 0 << Padded({"xy", "z..."});

  // 26 bytes hold the five leading words, the first length and half of the second. The indices are
  // complete and still apply, but no body bytes exist.
  QTest::newRow("header cut inside the lengths")
      << SaveDatHeader(4, 1, 0, {5, 5}).left(26) << 4 << Padded({});

  // 9 bytes end after the lowest byte of the buffer index. That byte is 3, and with the missing
  // bytes taken as 0 the index is 3.
  QTest::newRow("header cut inside the buffer index")
      << SaveDatHeader(3, 0, 0).left(9) << 3 << Padded({});

  QTest::newRow("empty file") << QByteArray() << 0 << Padded({});

  // The header has room for 128 lengths, but the window has fifteen texts. The -1 in the sixteenth
  // place must not count as damage.
  QTest::newRow("lengths beyond the fifteen are ignored")
      << SaveDatHeader(0, 0, 0, lengths + QList<std::int32_t>{-1, 99}) + fifteen << 0 << NumberedBodies();
}

void TestSavedBuffersWindow::damagedFilesLoadWhatIsThere() {
  QFETCH(QByteArray, file);
  QFETCH(int, buffer);
  QFETCH(QList<QByteArray>, texts);
  MainWindowFixture fixture;
  fixture.folder.write("Save.dat", file);
  TFormMain& window = fixture.Start();
  QCOMPARE(window.CurrentBuffer, buffer);
  QCOMPARE(WindowTexts(window), texts);
  // No serial peer is set up here, so the start reports the port. The list holds nothing else,
  // which means that the damage is not announced.
  QCOMPARE(fixture.dialogs.messages, QStringList{"Open COM port Error"});
  // The window goes on as usual: the damaged file is replaced at the close.
  fixture.CloseAnsweringYes();
  // The new file is sized by the texts that were loaded, not by the lengths in the damaged header.
  QCOMPARE(fixture.folder.read("Save.dat").size(), 532 + [&] {
    qsizetype n = 0;
    for (const QByteArray& t : texts) n += t.size();
    return n;
  }());
}

void TestSavedBuffersWindow::bytesBehindTheBodiesAreNeverRead() {
  MainWindowFixture fixture;
  fixture.folder.write("Save.dat", SaveDatFile(6, 2, PortRs232, NumberedBodies()));
  // A sparse tail far larger than the memory: the load reads up to the last
  // body and no further.
  QVERIFY(QFile::resize(fixture.folder.file("Save.dat"), qint64(64) << 30));
  TFormMain& window = fixture.Start();
  // The last body has to end by its stored length, since the end of the file is now far behind it.
  QCOMPARE(WindowTexts(window), NumberedBodies());
  QCOMPARE(window.CurrentBuffer, 6);
  QCOMPARE(window.RadioGroupSend->itemIndex(), PortRs232);
}

void TestSavedBuffersWindow::unwritableSaveDatClosesSilently_data() {
  QTest::addColumn<QString>("obstacle");
  QTest::newRow("held by another opener") << "locked";
  QTest::newRow("a folder of that name") << "folder";
  QTest::newRow("a write that fails half way") << "file size limit";
}

void TestSavedBuffersWindow::unwritableSaveDatClosesSilently() {
  QFETCH(QString, obstacle);
  MainWindowFixture fixture;
  const QByteArray old = SaveDatFile(3, 1, 2, NumberedBodies());
  if (obstacle == "folder")
    QVERIFY(QDir(fixture.folder.qpath()).mkdir("Save.dat"));
  else
    fixture.folder.write("Save.dat", old);
  TFormMain& window = fixture.Start();
  // With this text the new file has more than 20000 bytes, so the limit of 4096 set below is
  // reached in the middle of the write.
  window.RichEditTText->SetText(QByteArray(20000, 'z'));
  // Declared out here so that the lock, taken in one of the cases, lasts through the close and the
  // checks.
  std::unique_ptr<OtherOpener> other;
  rlimit saved{};
  auto previousHandler = SIG_DFL;
  if (obstacle == "locked") {
    // Taken after the start, so the load has finished and the lock stands in the way of the write
    // alone.
    other = std::make_unique<OtherOpener>(fixture.folder.file("Save.dat"));
    QVERIFY(other->holds());
  } else if (obstacle == "file size limit") {
    // Writes past 4096 bytes fail, as on a full disk.
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default this signal ends the process. Ignored, it lets the write return an error that the
    // program can handle.
    previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Only the soft limit is lowered; the hard limit stays, so the old value can be restored
    // without privileges.
    small.rlim_cur = 4096;
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
  }
  fixture.CloseAnsweringYes();
  if (obstacle == "file size limit") {
    ::setrlimit(RLIMIT_FSIZE, &saved);
    // Limit and handler are put back before the checks, because a failing check returns at once
    // and would leave both in force for the tests that follow.
    std::signal(SIGXFSZ, previousHandler);
  }
  QVERIFY(!window.isVisible());
  QCOMPARE(fixture.dialogs.messages, QStringList{"Open COM port Error"});
  QCOMPARE(window.StatusBar1->PanelText(0), QString());
  if (obstacle == "folder") {
    QVERIFY(QFileInfo(fixture.folder.file("Save.dat")).isDir());
    // The folder must be empty as well: a temporary file moved onto that name could otherwise have
    // ended up inside it.
    QVERIFY(QDir(fixture.folder.file("Save.dat")).isEmpty());
  } else {
    QCOMPARE(fixture.folder.read("Save.dat"), old);  // never a part-written file
  }
  // The pattern also matches names that continue after "Save.dat", so a temporary file left by the
  // failed write would be found.
  QCOMPARE(QDir(fixture.folder.qpath()).entryList({"Save.dat*"}, QDir::AllEntries | QDir::System),
           QStringList{"Save.dat"});
}

void TestSavedBuffersWindow::saveDatHeldByAnotherOpenerLoadsNothing() {
  MainWindowFixture fixture;
  fixture.folder.write("Save.dat", SaveDatFile(3, 1, 2, NumberedBodies()));
  // Here the lock precedes the start, so it is the load that meets it. The window must then look
  // as it does with no file at all.
  OtherOpener other(fixture.folder.file("Save.dat"));
  QVERIFY(other.holds());
  TFormMain& window = fixture.Start();
  QCOMPARE(WindowTexts(window), Padded({}));
  QCOMPARE(window.RadioGroupSelect->itemIndex(), 0);
  QCOMPARE(window.RadioGroupHexData->itemIndex(), 0);
  QCOMPARE(window.RadioGroupSend->itemIndex(), PortParallel);
  QCOMPARE(fixture.dialogs.messages, QStringList{"Open COM port Error"});
}

void TestSavedBuffersWindow::laterActivationsLoadNothing() {
  MainWindowFixture fixture;
  fixture.folder.write("Save.dat", SaveDatFile(2, 1, 1, NumberedBodies()));
  fixture.folder.write("Receive.tmp", "one\ntwo\n");
  TFormMain& window = fixture.Start();
  QCOMPARE(window.RichEditRText->Text(), QByteArray("one\ntwo\n"));
  QTest::keyClicks(window.RichEditTText, "edited ");
  // The switch stores the edited buffer 2, so the texts recorded below differ from the file in a
  // stored entry as well as in the current one.
  window.RadioGroupSelect->setItemIndex(5);
  QTest::keyClicks(window.RichEditTText, "typed");
  window.RadioGroupSend->setItemIndex(PortTcp);
  // A file that a second load would show.
  fixture.folder.write("Save.dat", SaveDatFile(0, 0, 0, {"other"}));
  const QList<QByteArray> texts = WindowTexts(window);
  // Kept because a second load of the log would append to this view and double the line count.
  const QByteArray hexView = window.RichEditRNum->Text();

  // A failing comparison returns from this lambda only; Qt Test still records the failure for the
  // test.
  auto unchanged = [&] {
    QCOMPARE(WindowTexts(window), texts);
    QCOMPARE(window.CurrentBuffer, 5);
    QCOMPARE(window.RadioGroupSend->itemIndex(), PortTcp);
    QCOMPARE(window.RichEditRText->Text(), QByteArray("one\ntwo\n"));
    QCOMPARE(window.RichEditRNum->Text(), hexView);
    QCOMPARE(window.ReceivedLines, 2);
    QCOMPARE(window.EditRLine->Text(), QByteArray("2"));
  };
  // Another activation as a message box leaves it.
  QEvent activate(QEvent::WindowActivate);
  QApplication::sendEvent(&window, &activate);
  unchanged();
  // A real modal window, the serial setup, opened and closed over it; the
  // offscreen platform leaves reactivating the main window to us.
  int activations = 0;
  ActivationCounter counter(window, activations);
  // Scheduled before the click, because click() does not return until the modal window has been
  // closed.
  QTimer::singleShot(200, [] {
    if (FormRs232Setup) FormRs232Setup->close();
  });
  window.ButtonRS232->click();
  QVERIFY(!FormRs232Setup);
  window.activateWindow();
  // Without a counted activation the second check would pass without having tested anything.
  QVERIFY(QTest::qWaitFor([&] { return activations > 0; }, 2000));
  QTest::qWait(50);
  unchanged();
}

void TestSavedBuffersWindow::commandsDuringTheLoadFindTheLoadedState() {
  MainWindowFixture fixture;
  fixture.folder.write("Save.dat", SaveDatFile(2, 1, PortTcp, NumberedBodies()));
  // A log this long keeps the load busy over several passes of the event queue, which gives the
  // timer below its chance to run.
  const QByteArray log(300000, 'x');
  fixture.folder.write("Receive.tmp", log);
  // Only constructed here, as the timer must be running before the first activation begins.
  TFormMain& window = fixture.Construct();
  // Runs in the load's passes over the queued events: the activation has
  // begun, the log is not shown yet.
  bool acted = false;
  QTimer during;
  // With interval 0 the timer is due in each pass over the events, so it cannot miss the short
  // stretch it waits for.
  during.setInterval(0);
  QObject::connect(&during, &QTimer::timeout, [&] {
    if (acted || !window.FirstActivationDone() || window.RichEditRText->Length() > 0) return;
    // Set before anything else, because the steps below can run events themselves and the handler
    // must not act twice.
    acted = true;
    during.stop();
    QEvent activate(QEvent::WindowActivate);
    // A second activation in the middle of the first one's load must not start another load.
    QApplication::sendEvent(&window, &activate);
    // The step from the loaded buffer 2 to 4 needs the texts to be in place already, although the
    // log is still to come.
    window.RadioGroupSelect->setItemIndex(4);
    QTest::keyClicks(window.RichEditTText, "X");
    // This closes the window from inside its own load, which continues when the handler returns.
    fixture.CloseAnsweringYes();
  });
  during.start();
  fixture.ShowAndWaitForActivation();
  QVERIFY(acted);
  QVERIFY(!window.isVisible());
  QList<QByteArray> saved = NumberedBodies();
  // The key went in at the start of the loaded text, so buffer 4 became "Xbuffer 4"; the other
  // fourteen texts are saved as loaded.
  saved[4] = "Xbuffer 4";
  QCOMPARE(fixture.folder.read("Save.dat"), SaveDatFile(4, 1, PortTcp, saved));
  // The load went on to the end with the log it had read, once.
  QCOMPARE(window.RichEditRText->Text(), log);
  QCOMPARE(fixture.folder.read("Receive.tmp"), log);
  // The end of the load must not start the poll again, as the window has been closed in the
  // meantime.
  QVERIFY(!window.Timer1->isActive());
}

QTEST_MAIN(TestSavedBuffersWindow)
#include "test_saved_buffers_window.moc"
