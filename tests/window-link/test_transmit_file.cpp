// "&Open File" and "Save &Transmissive File" with real files in the
// temporary working folder.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QSignalSpy>
#include <QTest>

#include "support/MainWindowFixture.h"
#include "support/NotPlainFiles.h"

// Drives the main window's open and save commands for the transmit view and checks the view's
// text, the bytes on disk and the messages shown. A test starts a window on its own fixture
// folder, queues a path as the answer to the next file dialog, triggers the menu action and then
// compares. An answer serves one dialog, and a dialog that finds none queued counts as cancelled,
// so the path must be queued before the trigger. Table tests take their rows from the function of
// the same name ending in _data. Failures are expected to be silent, so the message list is
// compared with a copy taken right after the start.
Q_DECLARE_METATYPE(NotPlainKind)

namespace {

// Holds an exclusive lock on a file, as another program holding it open
// without sharing does.
class HeldFile {
 public:
  // Opens without O_CREAT, so a missing path leaves fd_ at -1 and creates nothing. The file must
  // therefore be written before the holder is built.
  explicit HeldFile(const QString& path) : fd_(::open(path.toLocal8Bit().constData(), O_RDWR)) {
    // LOCK_NB makes a lock that is already taken show up as locked() == false instead of hanging
    // the test. An flock belongs to the open file description, so it also conflicts with a second
    // open made by this same process, which is how the window meets it.
    locked_ = fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) == 0;
  }
  ~HeldFile() {
    // Closing the only descriptor also drops the lock, so the file stays held exactly as long as
    // the object lives.
    if (fd_ >= 0) ::close(fd_);
  }
  // A copy would close the same descriptor twice and end the lock early.
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;
  bool locked() const { return locked_; }

 private:
  int fd_;
  bool locked_ = false;
};

// Every byte but the zero byte and the line break bytes, in lines ending CR LF.
QByteArray AllByteValuesInLines() {
  QByteArray bytes;
  for (int b = 1; b <= 0xFF; ++b) {
    // A lone CR or LF is saved as CR LF, so either one would break the byte for byte comparison.
    // Zero is left out by starting at 1, because opening cuts the text there.
    if (b == '\r' || b == '\n') continue;
    bytes.append(static_cast<char>(b));
    // Breaks follow 32, 64 and so on up to 224, seven in all. That gives 253 values plus 14 break
    // bytes, 267 in total, and the last line (225 to 255) ends without a break.
    if (b % 32 == 0) bytes.append("\r\n");
  }
  return bytes;
}

}  // namespace

class TestTransmitFile : public QObject {
  Q_OBJECT
 private slots:
  void openAppendsTheFilesText_data();
  void openAppendsTheFilesText();
  void openSameFileTwiceAppendsTwice();
  void openThenSaveGivesTheSameBytes();
  void openOfFileThatCannotBeOpened_data();
  void openOfFileThatCannotBeOpened();
  void openRefusesTextThatDoesNotFit_data();
  void openRefusesTextThatDoesNotFit();
  void openRefusesFileBeyondTheViewsLimit();
  void openJudgesTheTextBeforeTheZeroByte_data();
  void openJudgesTheTextBeforeTheZeroByte();
  void openOfPathThatIsNoPlainFile_data();
  void openOfPathThatIsNoPlainFile();

  void saveWritesTheViewsText_data();
  void saveWritesTheViewsText();
  void saveReplacesAnExistingFileUnasked();
  void saveWritesTheViewNotTheStoredBuffer();
  void saveToTargetThatCannotBeCreated();
};

void TestTransmitFile::openAppendsTheFilesText_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QByteArray>("after");  // the view's text afterwards; empty: untouched
  QTest::newRow("text with its own line breaks")
      << QByteArray("one\r\ntwo\r\nthree") << QByteArray("start:one\r\ntwo\r\nthree");
  QTest::newRow("LF line breaks are given out as CR LF")
      << QByteArray("a\nb\n") << QByteArray("start:a\r\nb\r\n");
  // The length is passed because the constructor would otherwise stop at the zero byte and the row
  // would hold only "abc".
  QTest::newRow("cut at a zero byte") << QByteArray("abc\0def", 7) << QByteArray("start:abc");
  QTest::newRow("zero byte first") << QByteArray("\0abc", 4) << QByteArray();
  QTest::newRow("empty file") << QByteArray() << QByteArray();
}

void TestTransmitFile::openAppendsTheFilesText() {
  QFETCH(QByteArray, file);
  QFETCH(QByteArray, after);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  // COM1 has no peer in this fixture, so the start itself may already have shown a message. Only
  // what the command adds must count.
  const QStringList startMessages = fixture.dialogs.messages;
  fixture.folder.write("in.txt", file);
  window.RichEditTText->SetText("start:");
  // Created after SetText, so it counts only the changes made by the open command.
  QSignalSpy changes(window.RichEditTText, &QPlainTextEdit::textChanged);

  fixture.dialogs.openFiles.push_back(fixture.folder.file("in.txt"));
  window.OpenFile1->trigger();
  QCOMPARE(fixture.dialogs.openDialogs, 1);
  if (after.isEmpty()) {
    QCOMPARE(window.RichEditTText->Text(), QByteArray("start:"));
    // Equal text is not enough here: replacing the text with the same text would still emit
    // textChanged.
    QCOMPARE(changes.size(), 0);
  } else {
    QCOMPARE(window.RichEditTText->Text(), after);
  }
  QCOMPARE(fixture.dialogs.messages, startMessages);
  QCOMPARE(window.TransmitBuffers[0], std::string());  // the view alone
}

void TestTransmitFile::openSameFileTwiceAppendsTwice() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  fixture.folder.write("in.txt", "line\r\n");
  // Each pass queues its own answer, since a dialog uses one up. The third trigger below finds the
  // queue empty.
  for (int i = 0; i < 2; ++i) {
    fixture.dialogs.openFiles.push_back(fixture.folder.file("in.txt"));
    window.OpenFile1->trigger();
  }
  QCOMPARE(window.RichEditTText->Text(), QByteArray("line\r\nline\r\n"));
  // A cancelled dialog changes nothing.
  window.OpenFile1->trigger();
  QCOMPARE(window.RichEditTText->Text(), QByteArray("line\r\nline\r\n"));
}

// Round trip through the view: every byte value the view can carry must survive both the load and
// the save.
void TestTransmitFile::openThenSaveGivesTheSameBytes() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  const QByteArray bytes = AllByteValuesInLines();
  fixture.folder.write("in.bin", bytes);
  fixture.dialogs.openFiles.push_back(fixture.folder.file("in.bin"));
  window.OpenFile1->trigger();
  // A line break counts as one character although it is two bytes: 267 bytes with 7 breaks give
  // 260 characters.
  QCOMPARE(window.RichEditTText->CharacterCount(), bytes.size() - bytes.count("\r\n"));

  fixture.dialogs.saveFiles.push_back(fixture.folder.file("out.bin"));
  window.SaveTransmitedFile1->trigger();
  QCOMPARE(fixture.folder.read("out.bin"), bytes);
}

void TestTransmitFile::openOfFileThatCannotBeOpened_data() {
  QTest::addColumn<bool>("held");
  QTest::newRow("missing") << false;
  QTest::newRow("held by another opener") << true;
}

void TestTransmitFile::openOfFileThatCannotBeOpened() {
  QFETCH(bool, held);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  const QStringList startMessages = fixture.dialogs.messages;
  window.RichEditTText->SetText("kept");
  const QString path = fixture.folder.file("in.txt");
  if (held) fixture.folder.write("in.txt", "text");
  HeldFile holder(path);
  // Checks the setup for both rows: the missing file cannot be locked, the existing one must be.
  // Without this a failed lock would turn the "held" row into a plain open.
  QCOMPARE(holder.locked(), held);

  fixture.dialogs.openFiles.push_back(path);
  window.OpenFile1->trigger();
  QCOMPARE(window.RichEditTText->Text(), QByteArray("kept"));
  QCOMPARE(fixture.dialogs.messages, startMessages);
}

void TestTransmitFile::openRefusesTextThatDoesNotFit_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<bool>("taken");
  // The view holds 20 characters here and 10 are used; a line break counts one.
  QTest::newRow("exactly the room, CR LF counting one") << QByteArray("ab\r\ncd\r\nefgh") << true;
  // 2 + 1 + 2 + 1 + 5 = 11 characters for a room of 10. The row above has one letter less and
  // fits, although it is 12 bytes long.
  QTest::newRow("one character more") << QByteArray("ab\r\ncd\r\nefghi") << false;
  // 17 bytes in the file, but only the 4 before the zero byte count, so the view ends at 14 of 20.
  QTest::newRow("more, but cut by a zero byte to fit") << QByteArray("abcd\0efghijklmnop", 17) << true;
}

void TestTransmitFile::openRefusesTextThatDoesNotFit() {
  QFETCH(QByteArray, file);
  QFETCH(bool, taken);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  const QStringList startMessages = fixture.dialogs.messages;
  window.RichEditTText->SetMaxLength(20);
  window.RichEditTText->SetText("0123456789");
  fixture.folder.write("in.txt", file);

  fixture.dialogs.openFiles.push_back(fixture.folder.file("in.txt"));
  window.OpenFile1->trigger();
  // qstrnlen stops at the first zero byte or at the array's size, so a row without a zero byte
  // keeps its whole content.
  const QByteArray cut(file.constData(), static_cast<qsizetype>(qstrnlen(file.constData(), file.size())));
  // All or nothing: a text that does not fit is not cut to the room left.
  QCOMPARE(window.RichEditTText->Text(), taken ? "0123456789" + cut : QByteArray("0123456789"));
  QCOMPARE(fixture.dialogs.messages, startMessages);  // refused silently
}

void TestTransmitFile::openRefusesFileBeyondTheViewsLimit() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  const QStringList startMessages = fixture.dialogs.messages;
  QCOMPARE(window.RichEditTText->MaxLength(), 10485760);
  window.RichEditTText->SetText("x");
  // The file alone would fill the view exactly. The "x" already there makes the sum one character
  // too many.
  fixture.folder.write("big.txt", QByteArray(10485760, 'a'));

  fixture.dialogs.openFiles.push_back(fixture.folder.file("big.txt"));
  window.OpenFile1->trigger();
  QCOMPARE(window.RichEditTText->Text(), QByteArray("x"));
  QCOMPARE(fixture.dialogs.messages, startMessages);
}

void TestTransmitFile::openJudgesTheTextBeforeTheZeroByte_data() {
  QTest::addColumn<int>("limit");    // the view's maximum length; it starts empty
  QTest::addColumn<QByteArray>("head");
  QTest::addColumn<qint64>("size");  // the whole file, sparse (zero bytes) behind the head
  QTest::addColumn<bool>("taken");
  const int full = 10485760;
  // 21000000 is more than twice the limit, so the file could not fit even if it were all CR LF
  // pairs. Only the zero byte after HELLO makes it acceptable.
  QTest::newRow("21 MB file beginning HELLO and a zero byte") << full << QByteArray("HELLO") << qint64(21000000) << true;
  // The cast comes before the shift because 64 << 30 does not fit an int.
  QTest::newRow("64 GiB file: only its head is read") << full << QByteArray("HELLO\r\n") << (qint64(64) << 30) << true;
  QTest::newRow("text one past the limit, then zero bytes")
      << full << QByteArray(full + 1, 'a') << qint64(21000000) << false;
  // A smaller view, for speed: the same rule at any limit.
  QTest::newRow("text of exactly the limit, then zero bytes")
      << 4000 << QByteArray(4000, 'a') << qint64(4000 + 4096) << true;
  // 8000 bytes become 4000 pairs, which is 4000 characters and exactly the limit. A check that
  // counted bytes would refuse it. The next row has 4001 pairs.
  QTest::newRow("the limit in CR LF pairs, each one character, in a file of three times the limit")
      << 4000 << QByteArray(8000, 'b').replace("bb", "\r\n") << qint64(12000) << true;
  QTest::newRow("one CR LF pair too many") << 4000 << QByteArray(8002, 'b').replace("bb", "\r\n")
                                           << qint64(12000) << false;
}

void TestTransmitFile::openJudgesTheTextBeforeTheZeroByte() {
  QFETCH(int, limit);
  QFETCH(QByteArray, head);
  QFETCH(qint64, size);
  QFETCH(bool, taken);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  QCOMPARE(window.RichEditTText->MaxLength(), 10485760);
  window.RichEditTText->SetMaxLength(limit);
  fixture.folder.write("big.txt", head);
  // Growing the file fills it with zero bytes, which supply the end of the text. std::max keeps a
  // row with too small a size from cutting its own head.
  if (!QFile::resize(fixture.folder.file("big.txt"), std::max<qint64>(size, head.size())))
    QSKIP("no sparse file of that size here");

  fixture.dialogs.openFiles.push_back(fixture.folder.file("big.txt"));
  window.OpenFile1->trigger();
  // For "HELLO\r\n" this is 7 - 1 = 6. A refused file leaves the view empty, as it started.
  QCOMPARE(window.RichEditTText->CharacterCount(), taken ? head.size() - head.count("\r\n") : 0);
  if (taken) QVERIFY(window.RichEditTText->Text() == head);
}

void TestTransmitFile::openOfPathThatIsNoPlainFile_data() {
  QTest::addColumn<NotPlainKind>("kind");
  for (NotPlainKind kind : AllNotPlainKinds) QTest::newRow(NotPlainKindName(kind)) << kind;
}

void TestTransmitFile::openOfPathThatIsNoPlainFile() {
  QFETCH(NotPlainKind, kind);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  const QStringList startMessages = fixture.dialogs.messages;
  window.RichEditTText->SetText("kept:");
  NotPlainPath path(kind, fixture.folder, "chosen.txt", "linked text");

  fixture.dialogs.openFiles.push_back(path.path());
  window.OpenFile1->trigger();
  QVERIFY(!path.rescue.Happened());
  // A link to a regular file is followed and its text appended. The other kinds add nothing.
  QCOMPARE(window.RichEditTText->Text(), path.IsRegularLink() ? QByteArray("kept:linked text") : QByteArray("kept:"));
  QCOMPARE(fixture.dialogs.messages, startMessages);
  if (!path.IsRegularLink()) QVERIFY(path.Unchanged());
  // The window answers: the next command runs.
  fixture.folder.write("plain.txt", "!");
  fixture.dialogs.openFiles.push_back(fixture.folder.file("plain.txt"));
  window.OpenFile1->trigger();
  // Holds for every kind, since the "!" is appended behind whatever the first open left.
  QVERIFY(window.RichEditTText->Text().endsWith('!'));
}

void TestTransmitFile::saveWritesTheViewsText_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("file");
  QTest::newRow("empty view, empty file") << QByteArray() << QByteArray();
  QTest::newRow("no line break at the end") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
  QTest::newRow("line break at the end") << QByteArray("a\r\n") << QByteArray("a\r\n");
  // A lone LF and a lone CR each become a full CR LF, so 6 bytes go in and 9 come out.
  QTest::newRow("line breaks given out as CR LF") << QByteArray("a\nb\rc\n") << QByteArray("a\r\nb\r\nc\r\n");
}

void TestTransmitFile::saveWritesTheViewsText() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, file);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  window.RichEditTText->SetText(text);

  fixture.dialogs.saveFiles.push_back(fixture.folder.file("out.txt"));
  window.SaveTransmitedFile1->trigger();
  // Matters most for the empty view: the file must be created even though there is nothing to
  // write into it.
  QVERIFY(fixture.folder.exists("out.txt"));
  QCOMPARE(fixture.folder.read("out.txt"), file);
}

void TestTransmitFile::saveReplacesAnExistingFileUnasked() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  // Longer than the new text on purpose: a save that did not truncate would leave 997 old bytes
  // behind "new".
  fixture.folder.write("out.txt", QByteArray(1000, 'o'));
  window.RichEditTText->SetText("new");

  fixture.dialogs.saveFiles.push_back(fixture.folder.file("out.txt"));
  window.SaveTransmitedFile1->trigger();
  QCOMPARE(fixture.folder.read("out.txt"), QByteArray("new"));
  QVERIFY(fixture.dialogs.questions.isEmpty());

  // The next save dialog offers the name chosen last; a cancel writes nothing.
  window.RichEditTText->SetText("newer");
  window.SaveTransmitedFile1->trigger();
  // The refused save still opened its dialog, and the name it offered is the last one recorded.
  QCOMPARE(fixture.dialogs.saveDialogs.last(), fixture.folder.file("out.txt"));
  QCOMPARE(fixture.folder.read("out.txt"), QByteArray("new"));
}

void TestTransmitFile::saveWritesTheViewNotTheStoredBuffer() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  // Buffer and view are given different texts, so the saved file shows which of the two was
  // written.
  window.TransmitBuffers[0] = "stored";
  window.RichEditTText->SetText("typed ");
  window.RichEditTText->setFocus();
  // The keys are inserted at the cursor, so it has to stand behind "typed " first.
  window.RichEditTText->moveCursor(QTextCursor::End);
  QTest::keyClicks(window.RichEditTText, "since");

  fixture.dialogs.saveFiles.push_back(fixture.folder.file("out.txt"));
  window.SaveTransmitedFile1->trigger();
  QCOMPARE(fixture.folder.read("out.txt"), QByteArray("typed since"));
  // Saving must not copy the view back into the buffer either.
  QCOMPARE(window.TransmitBuffers[0], std::string("stored"));
}

void TestTransmitFile::saveToTargetThatCannotBeCreated() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  const QStringList startMessages = fixture.dialogs.messages;
  window.RichEditTText->SetText("text");

  // The folder "missing" does not exist, and the save must not create it.
  fixture.dialogs.saveFiles.push_back(fixture.folder.file("missing/out.txt"));
  window.SaveTransmitedFile1->trigger();
  QVERIFY(!fixture.folder.exists("missing/out.txt"));

  // A file held by another opener keeps its content.
  fixture.folder.write("held.txt", "old content");
  HeldFile holder(fixture.folder.file("held.txt"));
  QVERIFY(holder.locked());
  fixture.dialogs.saveFiles.push_back(fixture.folder.file("held.txt"));
  window.SaveTransmitedFile1->trigger();
  // Also fails if the save empties the file on opening and only then finds it locked. The lock is
  // advisory, so it does not stop a plain read here.
  QCOMPARE(fixture.folder.read("held.txt"), QByteArray("old content"));
  QCOMPARE(fixture.dialogs.messages, startMessages);
  QCOMPARE(window.RichEditTText->Text(), QByteArray("text"));
}

// Supplies main() with the application object that has to exist before a window is built.
QTEST_MAIN(TestTransmitFile)
#include "test_transmit_file.moc"
