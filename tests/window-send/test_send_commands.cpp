// The three send commands, "Cancel Transmit" and the dispatcher, seen through
// the parallel path to a regular file LPT1, which keeps every byte sent.
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "SendTestSupport.h"
#include "support/NotPlainFiles.h"

// Lets the QTest data tables carry NotPlainKind as a column, since addColumn and QFETCH pass
// values through QMetaType.
Q_DECLARE_METATYPE(NotPlainKind)

namespace {

// Item 0 of the parallel group names LPT1, so whatever a command sends ends up in that one file.
struct CommandBench : SendBench {
  CommandBench() {
    start(PortParallel);
    window->RadioGroupParallel->setItemIndex(0);
    // The file has to exist before a send: the parallel path reports a missing port as an open
    // error and does not create it.
    fixture.folder.write("LPT1", {});
  }
  // Returns the file's whole current content, so a test that sends twice empties LPT1 in between.
  QByteArray sent() const { return fixture.folder.read("LPT1"); }
};

// Holds a file open the way another program that does not share it would.
struct ExclusiveHolder {
  // An flock lock belongs to the open file description, so this one conflicts with a lock taken
  // through another open, even within the same process. LOCK_NB makes a conflict fail at once
  // instead of blocking the test. A missing file gives fd -1 and leaves locked false.
  explicit ExclusiveHolder(const QString& path) : fd(::open(path.toLocal8Bit().constData(), O_RDONLY)) {
    locked = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0;
  }
  ~ExclusiveHolder() {
    // Closing the only descriptor of the description also releases the lock.
    if (fd >= 0) ::close(fd);
  }
  int fd;
  bool locked = false;
};

}  // namespace

class TestSendCommands : public QObject {
  Q_OBJECT
 private slots:
  // QTest runs each _data slot first, then calls the slot of the same name without the suffix once
  // per row.
  void sendDataTakesTheSelectionOrTheWholeText_data();
  void sendDataTakesTheSelectionOrTheWholeText();
  void sendFileSendsTheFileByteForByte_data();
  void sendFileSendsTheFileByteForByte();
  void sendFileThatCannotBeOpenedSendsNothing_data();
  void sendFileThatCannotBeOpenedSendsNothing();
  void sendFileOfPathThatIsNoPlainFile_data();
  void sendFileOfPathThatIsNoPlainFile();
  void sendFileWithTheDialogCancelledDoesNothing();
  void sendFileBeyondA32BitCountIsRefused();
  void sendHexDataSendsTheParsedRow_data();
  void sendHexDataSendsTheParsedRow();
  void noItemInTheSendGroupSendsNothing();
};

void TestSendCommands::sendDataTakesTheSelectionOrTheWholeText_data() {
  QTest::addColumn<QByteArray>("text");
  // In "hello\r\nworld", 3 to 8 covers l, o, the break, w and o: five positions, but six bytes
  // once the break is sent as CR LF. Were the break counted as two, the last o would be missing.
  QTest::addColumn<int>("selStart");
  QTest::addColumn<int>("selEnd");
  QTest::addColumn<QByteArray>("expected");
  // Positions count characters, a line break as one.
  QTest::newRow("selection across a line break") << QByteArray("hello\r\nworld") << 3 << 8 << QByteArray("lo\r\nwo");
  QTest::newRow("selection of one character") << QByteArray("abc") << 1 << 2 << QByteArray("b");
  // Equal ends make a bare cursor at 2, which must not be taken for an empty selection that sends
  // nothing.
  QTest::newRow("no selection: the whole text") << QByteArray("one\r\ntwo\r\n") << 2 << 2
                                                << QByteArray("one\r\ntwo\r\n");
  // Each byte must pass through the text view and come out as the same single byte, not as a
  // multi-byte encoding.
  QTest::newRow("8-bit characters") << QByteArray("\xe9\xff\x01") << 0 << 0 << QByteArray("\xe9\xff\x01");
  QTest::newRow("empty view: count 0") << QByteArray() << 0 << 0 << QByteArray();
}

void TestSendCommands::sendDataTakesTheSelectionOrTheWholeText() {
  QFETCH(QByteArray, text);
  QFETCH(int, selStart);
  QFETCH(int, selEnd);
  QFETCH(QByteArray, expected);
  CommandBench bench;
  TFormMain& w = *bench.window;
  w.RichEditTText->SetText(text);
  QTextCursor cursor = w.RichEditTText->textCursor();
  // The first setPosition moves the anchor too; the second, with KeepAnchor, stretches the
  // selection from there. textCursor() returns a copy, so the view changes only at setTextCursor.
  cursor.setPosition(selStart);
  cursor.setPosition(selEnd, QTextCursor::KeepAnchor);
  w.RichEditTText->setTextCursor(cursor);
  // Focus starts elsewhere, so finding it in the text view afterwards shows that the command moved
  // it there.
  w.EditHexData->setFocus();
  // Set beforehand so that the later check proves the command clears an old cancel; with the flag
  // still set the transfer could stop early.
  w.CancelTransmit = true;

  ClickLater(w.ButtonSendData);
  QVERIFY(WaitUntil([&] { return bench.status() == "Transmit data finished"; }));
  QCOMPARE(bench.sent(), expected);
  // arg() replaces both %1 markers, so six bytes expect "6/6" and an empty view "0/0".
  QCOMPARE(bench.progress(), QString("%1/%1").arg(expected.size()));
  QVERIFY(!w.CancelTransmit);
  QVERIFY(WaitUntil([&] { return w.RichEditTText->hasFocus(); }, 2000));
  // Sending must leave the user's selection as it was, including the bare cursor of the rows
  // without one.
  QCOMPARE(w.RichEditTText->textCursor().selectionStart(), std::min(selStart, selEnd));
  QCOMPARE(w.RichEditTText->textCursor().selectionEnd(), std::max(selStart, selEnd));
  QCOMPARE(w.RichEditTText->Text(), text);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
}

void TestSendCommands::sendFileSendsTheFileByteForByte_data() {
  QTest::addColumn<QByteArray>("content");
  QByteArray every;
  // The cast keeps the low eight bits, so 256 becomes 0 again and the 768 bytes run through all
  // values three times. The NULs at 0, 256 and 512 would cut the data short if it were handled as
  // a C string.
  for (int i = 0; i < 3 * 256; ++i) every.append(static_cast<char>(i));
  QTest::newRow("every byte value, NULs included") << every;
  QTest::newRow("empty file: count 0") << QByteArray();
}

void TestSendCommands::sendFileSendsTheFileByteForByte() {
  QFETCH(QByteArray, content);
  CommandBench bench;
  bench.fixture.folder.write("data.bin", content);
  // Queues the path that the open dialog will answer with; an empty queue stands for Cancel.
  bench.fixture.dialogs.openFiles.push_back(bench.fixture.folder.file("data.bin"));
  bench.window->ButtonSendFileClick(bench.window->ButtonSendFile);
  QCOMPARE(bench.fixture.dialogs.openDialogs, 1);
  QCOMPARE(bench.sent(), content);
  QCOMPARE(bench.progress(), QString("%1/%1").arg(content.size()));
  QCOMPARE(bench.status(), QString("Transmit data finished"));
  // The file was closed before the transfer: another program may take it now.
  ExclusiveHolder after(bench.fixture.folder.file("data.bin"));
  QVERIFY(after.locked);
}

void TestSendCommands::sendFileThatCannotBeOpenedSendsNothing_data() {
  QTest::addColumn<bool>("exists");
  QTest::newRow("held open by another program") << true;
  QTest::newRow("missing") << false;
}

void TestSendCommands::sendFileThatCannotBeOpenedSendsNothing() {
  QFETCH(bool, exists);
  CommandBench bench;
  const QString path = bench.fixture.folder.file("data.bin");
  if (exists) bench.fixture.folder.write("data.bin", "payload");
  ExclusiveHolder holder(path);
  // Checks the setup itself: the lock must be held in the first row and cannot be in the "missing"
  // row.
  QCOMPARE(holder.locked, exists);
  bench.window->CancelTransmit = true;
  bench.fixture.dialogs.openFiles.push_back(path);
  bench.window->ButtonSendFileClick(bench.window->ButtonSendFile);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList{"Open file Error!!!"});
  QCOMPARE(bench.sent(), QByteArray());
  // Progress "0" and an empty status show that the transfer frame was never opened, so the failure
  // comes before any sending starts.
  QCOMPARE(bench.progress(), QString("0"));
  QCOMPARE(bench.status(), QString());
  QVERIFY(bench.window->CancelTransmit);  // left as it was
  QCOMPARE(FrameButtons(*bench.window), Idle);
}

void TestSendCommands::sendFileOfPathThatIsNoPlainFile_data() {
  QTest::addColumn<NotPlainKind>("kind");
  for (NotPlainKind kind : AllNotPlainKinds) QTest::newRow(NotPlainKindName(kind)) << kind;
}

void TestSendCommands::sendFileOfPathThatIsNoPlainFile() {
  QFETCH(NotPlainKind, kind);
  CommandBench bench;
  NotPlainPath path(kind, bench.fixture.folder, "data.bin", "linked payload");
  bench.fixture.dialogs.openFiles.push_back(path.path());
  bench.window->ButtonSendFileClick(bench.window->ButtonSendFile);
  QVERIFY(!path.rescue.Happened());
  // A link to a regular file is followed and its target sent; the other kinds are refused with the
  // same message as a file that cannot be opened.
  if (path.IsRegularLink()) {
    QCOMPARE(bench.fixture.dialogs.messages, QStringList());
    QCOMPARE(bench.sent(), QByteArray("linked payload"));
    QCOMPARE(bench.status(), QString("Transmit data finished"));
  } else {
    QCOMPARE(bench.fixture.dialogs.messages, QStringList{"Open file Error!!!"});
    QCOMPARE(bench.sent(), QByteArray());
    QCOMPARE(bench.status(), QString());
    QVERIFY(path.Unchanged());
  }
  QCOMPARE(FrameButtons(*bench.window), Idle);
  // The window answers: the next command runs.
  bench.fixture.folder.write("plain.bin", "next");
  // Emptied because the link row has already sent "linked payload" here; the last check must see
  // the second send alone.
  bench.fixture.folder.write("LPT1", {});
  bench.fixture.dialogs.openFiles.push_back(bench.fixture.folder.file("plain.bin"));
  bench.window->ButtonSendFileClick(bench.window->ButtonSendFile);
  QCOMPARE(bench.sent(), QByteArray("next"));
}

void TestSendCommands::sendFileWithTheDialogCancelledDoesNothing() {
  CommandBench bench;
  bench.window->CancelTransmit = true;
  bench.window->ButtonSendFileClick(bench.window->ButtonSendFile);  // no answer queued: Cancel
  // The dialog did appear, so the command ended at the cancelled answer and not before asking.
  QCOMPARE(bench.fixture.dialogs.openDialogs, 1);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
  QCOMPARE(bench.status(), QString());
  QCOMPARE(bench.progress(), QString("0"));
  QVERIFY(bench.window->CancelTransmit);
}

void TestSendCommands::sendFileBeyondA32BitCountIsRefused() {
  CommandBench bench;
  const QString path = bench.fixture.folder.file("huge.bin");
  {
    // The inner scope closes the file before the command opens it.
    QFile huge(path);
    QVERIFY(huge.open(QIODevice::WriteOnly));
    // 1 << 31 is 2147483648, one more than a signed 32-bit count can hold. Resizing writes no
    // data, so a file system with sparse files spends almost no space on it.
    if (!huge.resize(qint64(1) << 31)) QSKIP("the temporary folder's file system holds no sparse 2 GiB file");
  }
  bench.fixture.dialogs.openFiles.push_back(path);
  bench.window->ButtonSendFileClick(bench.window->ButtonSendFile);
  QCOMPARE(bench.fixture.dialogs.messages, QStringList{"File too large to send"});
  QCOMPARE(bench.sent(), QByteArray());
  QCOMPARE(bench.status(), QString());
  QCOMPARE(bench.progress(), QString("0"));
  QFile::remove(path);
}

void TestSendCommands::sendHexDataSendsTheParsedRow_data() {
  QTest::addColumn<QByteArray>("row");
  QTest::addColumn<QByteArray>("expected");
  QTest::newRow("pairs with blanks") << QByteArray("1B 40 0D 0A") << QByteArray("\x1b\x40\x0d\x0a");
  // A lone digit becomes the high half of its byte: AB gives 0xAB, then C gives 0xC0.
  QTest::newRow("lone last digit") << QByteArray("ABC") << QByteArray("\xab\xc0");
  QTest::newRow("empty row: count 0") << QByteArray() << QByteArray();
  // A row longer than a typed one (as "Save.dat" can bring): the first 512
  // bytes go out, the rest is dropped.
  QTest::newRow("row of 600 bytes") << QByteArray(1200, '7') << QByteArray(512, '\x77');
}

// For the longest row, 1200 digits make 600 bytes of 0x77; the progress must then read "512/512",
// counting the bytes kept and not those typed.
void TestSendCommands::sendHexDataSendsTheParsedRow() {
  QFETCH(QByteArray, row);
  QFETCH(QByteArray, expected);
  CommandBench bench;
  bench.window->EditHexData->SetText(row);
  bench.window->CancelTransmit = true;
  bench.window->ButtonSendHexDataClick(bench.window->ButtonSendHexData);
  QVERIFY(!bench.window->CancelTransmit);
  QCOMPARE(bench.sent(), expected);
  QCOMPARE(bench.progress(), QString("%1/%1").arg(expected.size()));
  QCOMPARE(bench.status(), QString("Transmit data finished"));
}

void TestSendCommands::noItemInTheSendGroupSendsNothing() {
  CommandBench bench;
  TFormMain& w = *bench.window;
  // Index -1 leaves no item chosen, so the dispatcher has no send path to take.
  w.RadioGroupSend->setItemIndex(-1);
  w.RichEditTText->SetText("text");
  w.EditHexData->SetText("41");
  bench.fixture.folder.write("data.bin", "file");
  bench.fixture.dialogs.openFiles.push_back(bench.fixture.folder.file("data.bin"));

  w.EditHexData->setFocus();
  w.CancelTransmit = true;
  ClickLater(w.ButtonSendData);
  // With no path chosen the status never changes, so the cleared flag is the sign that the click
  // has been handled.
  QVERIFY(WaitUntil([&] { return !w.CancelTransmit; }));
  QVERIFY(WaitUntil([&] { return w.RichEditTText->hasFocus(); }, 2000));
  // Set again before each command, so that every one of the three must clear it by itself.
  w.CancelTransmit = true;
  w.ButtonSendFileClick(w.ButtonSendFile);
  // The file command asks for its file before the missing choice matters, so the dialog still
  // opens once.
  QCOMPARE(bench.fixture.dialogs.openDialogs, 1);
  QVERIFY(!w.CancelTransmit);
  w.CancelTransmit = true;
  w.ButtonSendHexDataClick(w.ButtonSendHexData);
  QVERIFY(!w.CancelTransmit);

  // Checked once after all three commands, since any of them would have left its trace here.
  QCOMPARE(bench.sent(), QByteArray());
  QCOMPARE(bench.fixture.dialogs.messages, QStringList());
  QCOMPARE(bench.status(), QString());
  QCOMPARE(bench.progress(), QString("0"));
  QCOMPARE(FrameButtons(w), Idle);
}

VARNOLT_SEND_TEST_MAIN(TestSendCommands)
#include "test_send_commands.moc"
