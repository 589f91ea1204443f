/*
 * Checks how the texts and indices of SavedBuffers are encoded into "Save.dat", decoded again and
 * replaced on disk. The file is a 532-byte header of 32-bit words, least significant byte first
 * (83, 15, three indices, 128 lengths), followed by the text bodies back to back. Word, Header and
 * Decode let the tests handle raw bytes without the encoder, Texts flattens the 15 texts for
 * comparison, and Lock plays another opener of the file. Cases that touch the disk work in a
 * TempFolder of their own.
 */
#include <QTest>

#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDir>

#include "app/core/SavedBuffersFile.h"
#include "support/TempFolder.h"

namespace {

// Writes the least significant byte first whatever the host's order: 83 becomes 53 00 00 00. The
// shift works on the unsigned value, so a negative number gives its two's complement bytes, FF FF
// FF FF for -1.
QByteArray Word(std::int32_t v) {
  QByteArray out(4, '\0');
  for (int i = 0; i < 4; ++i) out[i] = char((std::uint32_t(v) >> (8 * i)) & 0xFF);
  return out;
}

// The inverse of Word; offset + 3 must lie inside the bytes. Each byte goes through uint8_t first,
// since a signed char of 0x80 or more would otherwise be sign-extended and set the higher bits
// too.
std::int32_t WordAt(const QByteArray& bytes, int offset) {
  std::uint32_t u = 0;
  for (int i = 0; i < 4; ++i) u |= std::uint32_t(std::uint8_t(bytes[offset + i])) << (8 * i);
  return std::int32_t(u);
}

// A header with the given stored indices and body lengths (the rest zero).
QByteArray Header(QList<std::int32_t> lengths, std::int32_t buffer = 0, std::int32_t hexRow = 0,
                  std::int32_t send = 0) {
  QByteArray out = Word(83) + Word(15) + Word(buffer) + Word(hexRow) + Word(send);
  for (int i = 0; i < 128; ++i) out += Word(i < lengths.size() ? lengths[i] : 0);
  return out;
}

// Text 5 lies past the five texts that a row of damaged_data lists, where damaged() expects empty
// strings, so a decoder that left it alone would be caught there.
SavedBuffers Decode(const QByteArray& bytes) {
  SavedBuffers out;
  out.transmitBuffers[5] = "left over";  // every text is replaced, not kept
  DecodeSavedBuffers(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), out);
  return out;
}

// Transmit buffers land at 0 to 11 and hex rows at 12 to 14, the order of their bodies in the
// file. Latin-1 gives one character per byte, so bytes from 0x80 up compare exactly, and passing
// the size keeps a zero byte visible instead of ending the string.
QStringList Texts(const SavedBuffers& b) {
  QStringList out;
  for (const auto& t : b.transmitBuffers) out << QString::fromLatin1(t.data(), qsizetype(t.size()));
  for (const auto& t : b.hexRows) out << QString::fromLatin1(t.data(), qsizetype(t.size()));
  return out;
}

// Holds what a round trip could lose: line breaks, the bytes 0x80 to 0xFF, and an empty text
// between filled ones in both groups. None of the texts contains a zero byte, because decoding
// would end the text there.
SavedBuffers Sample() {
  SavedBuffers b;
  b.currentBuffer = 7;
  b.currentHexRow = 2;
  b.sendIndex = 3;
  for (int i = 0; i < 12; ++i) b.transmitBuffers[i] = "buffer " + std::to_string(i) + "\r\nline two";
  std::string high;
  for (int c = 0x80; c <= 0xFF; ++c) high += char(c);
  b.transmitBuffers[4] = high;
  b.transmitBuffers[9].clear();
  b.hexRows = {"1B 40", "", "0D 0A"};
  return b;
}

// Takes an exclusive lock without waiting and returns the descriptor that holds it, or -1. The
// lock lasts until the caller closes that descriptor. flock locks belong to the open file
// description, so they also conflict with a second open in the same process, which lets one test
// play both sides.
int Lock(const QString& path) {
  int fd = ::open(path.toLocal8Bit().constData(), O_RDONLY);
  if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

}  // namespace

class TestSavedBuffersFile : public QObject {
  Q_OBJECT
 private slots:
  void freshDefaultIs532Bytes();
  void roundTripKeepsEveryText();
  void clampHelpers_data();
  void clampHelpers();
  void zeroByteEndsOnlyItsOwnText();
  void longHexRowDecodesWhole();
  void damaged_data();
  void damaged();
  void missingOrLockedFileLeavesTextsUnchanged();
  void saveReplacesWholeFileAndLeavesNoTemporary();
  void saveFailsWhereNoFileCanBeCreated();
  void lockedFileIsLeftUntouched();
  void fullDiskKeepsTheOldFile();
};

void TestSavedBuffersFile::freshDefaultIs532Bytes() {
  TempFolder folder;
  QVERIFY(SaveSavedBuffersFile(folder.path(), SavedBuffers{}));
  const QByteArray bytes = folder.read("Save.dat");
  QCOMPARE(bytes.size(), 532);
  QCOMPARE(WordAt(bytes, 0), 83);
  QCOMPARE(WordAt(bytes, 4), 15);
  QCOMPARE(bytes.mid(8), QByteArray(524, '\0'));
}

void TestSavedBuffersFile::roundTripKeepsEveryText() {
  TempFolder folder;
  const SavedBuffers saved = Sample();
  QVERIFY(SaveSavedBuffersFile(folder.path(), saved));

  // Layout: lengths in the header, bodies back to back from 532 in file order.
  const QByteArray bytes = folder.read("Save.dat");
  qsizetype offset = 532;
  for (int i = 0; i < 15; ++i) {
    const std::string& text = i < 12 ? saved.transmitBuffers[i] : saved.hexRows[i - 12];
    // The length of text i follows the five leading words, at 20 + 4 * i; the first hex row is
    // text 12, so its length sits at 68.
    QCOMPARE(WordAt(bytes, 20 + 4 * i), std::int32_t(text.size()));
    QCOMPARE(bytes.mid(offset, qsizetype(text.size())), QByteArray::fromStdString(text));
    offset += qsizetype(text.size());
  }
  QCOMPARE(bytes.size(), offset);
  // The 128 - 15 = 113 length slots without a text are written as zeros.
  QCOMPARE(bytes.mid(20 + 4 * 15, 4 * 113), QByteArray(4 * 113, '\0'));

  SavedBuffers loaded;
  QVERIFY(LoadSavedBuffersFile(folder.path(), loaded));
  QCOMPARE(Texts(loaded), Texts(saved));
  QCOMPARE(loaded.currentBuffer, 7);
  QCOMPARE(loaded.currentHexRow, 2);
  QCOMPARE(loaded.sendIndex, 3);
}

// Out-of-range values are handled in two ways. A buffer index outside 0 to 11 and a hex row index
// outside 0 to 2 fall back to 0, while a send index moves to the nearer end of -1 to 3. A stored 7
// therefore gives 7, 0 and 3.
void TestSavedBuffersFile::clampHelpers_data() {
  QTest::addColumn<int>("stored");
  QTest::addColumn<int>("buffer");
  QTest::addColumn<int>("hexRow");
  QTest::addColumn<int>("send");
  QTest::newRow("12") << 12 << 0 << 0 << 3;
  QTest::newRow("11") << 11 << 11 << 0 << 3;
  QTest::newRow("-1") << -1 << 0 << 0 << -1;
  QTest::newRow("3") << 3 << 3 << 0 << 3;
  QTest::newRow("2") << 2 << 2 << 2 << 2;
  QTest::newRow("7") << 7 << 7 << 0 << 3;
  QTest::newRow("-2") << -2 << 0 << 0 << -1;
  QTest::newRow("0") << 0 << 0 << 0 << 0;
  QTest::newRow("most negative") << int(INT32_MIN) << 0 << 0 << -1;
  QTest::newRow("most positive") << int(INT32_MAX) << 0 << 0 << 3;
}

void TestSavedBuffersFile::clampHelpers() {
  QFETCH(int, stored);
  QFETCH(int, buffer);
  QFETCH(int, hexRow);
  QFETCH(int, send);
  QCOMPARE(ClampStoredBufferIndex(stored), buffer);
  QCOMPARE(ClampStoredHexRowIndex(stored), hexRow);
  QCOMPARE(ClampStoredSendIndex(stored), send);
}

void TestSavedBuffersFile::zeroByteEndsOnlyItsOwnText() {
  // The first text ends at its zero byte as "AB", yet the next body is still found five bytes on,
  // by the stored length, so "EF" arrives whole.
  const QByteArray file = Header({5, 2, 0, 3}, -1, 3, -2) + QByteArray("AB\0CD", 5) + "EF" + "GHI";
  TempFolder folder;
  folder.write("Save.dat", file);
  SavedBuffers loaded;
  QVERIFY(LoadSavedBuffersFile(folder.path(), loaded));
  QCOMPARE(Texts(loaded).mid(0, 5), QStringList({"AB", "EF", "", "GHI", ""}));
  // Stored indices come back raw; the window clamps them.
  QCOMPARE(loaded.currentBuffer, -1);
  QCOMPARE(loaded.currentHexRow, 3);
  QCOMPARE(loaded.sendIndex, -2);
}

void TestSavedBuffersFile::longHexRowDecodesWhole() {
  SavedBuffers saved;
  saved.hexRows[1] = std::string(600, 'A');
  const std::string bytes = EncodeSavedBuffers(saved);
  QCOMPARE(bytes.size(), std::size_t(532 + 600));
  const SavedBuffers loaded = Decode(QByteArray::fromStdString(bytes));
  QCOMPARE(loaded.hexRows[1].size(), std::size_t(600));
}

void TestSavedBuffersFile::damaged_data() {
  QTest::addColumn<QByteArray>("file");
  QTest::addColumn<QStringList>("texts");  // the first five texts
  QTest::addColumn<int>("currentBuffer");
  const QStringList empty5{"", "", "", "", ""};
  QTest::newRow("empty file") << QByteArray() << empty5 << 0;
  // Sixteen bytes still hold the buffer index at offset 8, so 5 is read while the absent lengths
  // count as zero.
  QTest::newRow("header cut at 16 bytes") << Header({}, 5).left(16) << empty5 << 5;
  // The cut falls two bytes into the buffer index. Its low bytes 04 and 03 are there and the
  // absent high ones count as zero, which gives 0x0304.
  QTest::newRow("header cut in the index") << Header({}, 0x01020304).left(10) << empty5 << 0x0304;
  QTest::newRow("header cut inside lengths, no bodies") << Header({3, 3}, 1).left(300) << empty5 << 1;
  // Once -1 is met the later lengths of 1 no longer count, so the remaining "cd" goes to no text.
  QTest::newRow("negative length empties it and the rest")
      << Header({1, 2, -1, 1, 1}) + "abbcd" << QStringList({"a", "bb", "", "", ""}) << 0;
  // The second text asks for 10 bytes where 3 remain; it takes "bcd" and leaves nothing for the
  // third.
  QTest::newRow("length past the end takes what is there")
      << Header({1, 10, 4}) + "abcd" << QStringList({"a", "bcd", "", "", ""}) << 0;
  QTest::newRow("huge length takes what is there")
      << Header({INT32_MAX, 4}) + "xyz" << QStringList({"xyz", "", "", "", ""}) << 0;
  QTest::newRow("most negative length") << Header({INT32_MIN, 1}) + "q" << empty5 << 0;
  // The literal is split in two because "\034" would be read as a single octal escape. The second
  // text asks for 50 bytes, gets the 5 that remain, and ends at the zero among them.
  QTest::newRow("cut short body stops at a zero")
      << Header({2, 50}) + QByteArray("ab12\0" "34", 7) << QStringList({"ab", "12", "", "", ""}) << 0;
}

void TestSavedBuffersFile::damaged() {
  QFETCH(QByteArray, file);
  QFETCH(QStringList, texts);
  QFETCH(int, currentBuffer);
  const SavedBuffers loaded = Decode(file);
  const QStringList all = Texts(loaded);
  QCOMPARE(all.mid(0, 5), texts);
  for (int i = 5; i < 15; ++i) QCOMPARE(all[i], QString());
  QCOMPARE(loaded.currentBuffer, currentBuffer);
  // The same bytes through the file give the same result.
  TempFolder folder;
  folder.write("Save.dat", file);
  SavedBuffers fromFile;
  QVERIFY(LoadSavedBuffersFile(folder.path(), fromFile));
  QCOMPARE(Texts(fromFile), all);
}

void TestSavedBuffersFile::missingOrLockedFileLeavesTextsUnchanged() {
  TempFolder folder;
  SavedBuffers b;
  b.transmitBuffers[0] = "kept";
  b.currentBuffer = 4;
  QVERIFY(!LoadSavedBuffersFile(folder.path(), b));
  QVERIFY(!folder.exists("Save.dat"));

  QVERIFY(SaveSavedBuffersFile(folder.path(), Sample()));
  // The file now holds valid content that differs from b, so b can keep its values only if the
  // refused load stores nothing.
  const int fd = Lock(folder.file("Save.dat"));
  QVERIFY(fd >= 0);
  QVERIFY(!LoadSavedBuffersFile(folder.path(), b));
  ::close(fd);
  QCOMPARE(b.transmitBuffers[0], std::string("kept"));
  QCOMPARE(b.currentBuffer, 4);
}

void TestSavedBuffersFile::saveReplacesWholeFileAndLeavesNoTemporary() {
  TempFolder folder;
  // Longer than the new 532 bytes, so any tail of the old content would show in the size.
  folder.write("Save.dat", QByteArray(5000, 'z'));
  QVERIFY(SaveSavedBuffersFile(folder.path(), SavedBuffers{}));
  QCOMPARE(folder.read("Save.dat").size(), 532);
  QCOMPARE(QDir(folder.qpath()).entryList(QDir::Files), QStringList({"Save.dat"}));
}

void TestSavedBuffersFile::saveFailsWhereNoFileCanBeCreated() {
  // Tests run as root, where folder permissions do not stop a write: a folder
  // that does not exist, and a "folder" that is a regular file, stand in for
  // a working folder nothing can be created in.
  TempFolder folder;
  QVERIFY(!SaveSavedBuffersFile(folder.path() + "/missing", Sample()));
  folder.write("plain", "not a folder");
  QVERIFY(!SaveSavedBuffersFile(folder.path() + "/plain", Sample()));
  QCOMPARE(QDir(folder.qpath()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), QStringList({"plain"}));
  QCOMPARE(folder.read("plain"), QByteArray("not a folder"));
}

void TestSavedBuffersFile::lockedFileIsLeftUntouched() {
  TempFolder folder;
  folder.write("Save.dat", "old content");
  const int fd = Lock(folder.file("Save.dat"));
  QVERIFY(fd >= 0);
  QVERIFY(!SaveSavedBuffersFile(folder.path(), Sample()));
  ::close(fd);
  QCOMPARE(folder.read("Save.dat"), QByteArray("old content"));
  QCOMPARE(QDir(folder.qpath()).entryList(QDir::Files), QStringList({"Save.dat"}));
  // Once released, the save goes through.
  QVERIFY(SaveSavedBuffersFile(folder.path(), Sample()));
  QVERIFY(folder.read("Save.dat").startsWith(Word(83)));
}

void TestSavedBuffersFile::fullDiskKeepsTheOldFile() {
  // A file size limit makes writes past 4096 bytes fail (EFBIG), as a full
  // disk would: the half-written new file must not replace the old one.
  TempFolder folder;
  folder.write("Save.dat", "old content");
  SavedBuffers big;
  // Encodes to 532 + 10000 bytes, well past the limit set below.
  big.transmitBuffers[0] = std::string(10000, 'b');
  rlimit saved{};
  QCOMPARE(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Writing past the limit raises SIGXFSZ, which by default ends the process; with the signal
  // ignored the write returns an error instead.
  auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be restored without
  // privileges.
  small.rlim_cur = 4096;
  QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit and the handler are restored: a failing
  // QVERIFY returns at once and would leave both in force for the rest of the process.
  const bool ok = SaveSavedBuffersFile(folder.path(), big);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  QVERIFY(!ok);
  QCOMPARE(folder.read("Save.dat"), QByteArray("old content"));
  QCOMPARE(QDir(folder.qpath()).entryList(QDir::Files), QStringList({"Save.dat"}));
}

QTEST_GUILESS_MAIN(TestSavedBuffersFile)
#include "test_saved_buffers_file.moc"
