// What a receive view keeps of a block past its maximum: the dump's dropped
// head worked out from the bytes must be the one the dump itself gives, and
// a dump made without its head must be the tail of the whole dump.
#include <QRandomGenerator>
#include <QTest>

#include <string>

#include "app/core/ReceiveFormat.h"
#include "app/core/ViewTrim.h"

namespace {

// QByteArray hands out char pointers while the formatter and the trimmer take unsigned bytes; the
// pointer stays good only while `bytes` is alive and unchanged.
const std::uint8_t* Data(const QByteArray& bytes) { return reinterpret_cast<const std::uint8_t*>(bytes.constData()); }

// The reference for the other tests: the whole dump, made with a hook that does nothing and a line
// feed count that is thrown away.
std::string Dump(const QByteArray& bytes) {
  std::string hex;
  std::int64_t feeds = 0;
  FormatReceivedHex(Data(bytes), std::size_t(bytes.size()), hex, feeds, [] {});
  return hex;
}

// Bytes with a line feed about every `lineLength` bytes (never, for 0).
QByteArray Lines(int size, int lineLength, quint32 seed) {
  // A fixed seed gives the same bytes on every run, so a failing seed can be run again.
  QRandomGenerator random(seed);
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) {
    // bounded(n) yields 0 to n - 1, so a `lineLength` of 1 makes every byte a feed, and 0 must be
    // ruled out first. The filler is A to Z and never adds a feed by chance.
    const bool feed = lineLength > 0 && random.bounded(lineLength) == 0;
    bytes[i] = feed ? '\n' : static_cast<char>('A' + random.bounded(26));
  }
  return bytes;
}

}  // namespace

class TestViewTrim : public QObject {
  Q_OBJECT
 private slots:
  void droppedBlockFollowsLines_data();
  void droppedBlockFollowsLines();
  void hexDumpDropsWhatItsDumpWould_data();
  void hexDumpDropsWhatItsDumpWould();
  void dumpWithoutItsHeadIsItsTail();
};

void TestViewTrim::droppedBlockFollowsLines_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("max");
  QTest::addColumn<bool>("lfOnly");
  QTest::addColumn<int>("dropped");
  QTest::newRow("fits") << QByteArray("ab\ncd") << 5 << true << 0;
  QTest::newRow("first line may go on an old one: not certain") << QByteArray("ab\ncd") << 4 << true << 0;
  // Eight characters with a maximum of 4 put the cut at 4, inside "cd"; it moves back to that
  // line's start, so 3 go and 5 stay, one more than the maximum.
  QTest::newRow("whole lines up to the one holding the cut") << QByteArray("ab\ncd\nef") << 4 << true << 3;
  QTest::newRow("cut right after a line feed") << QByteArray("ab\ncd") << 2 << true << 3;
  QTest::newRow("one line longer than the maximum") << QByteArray("abcdef") << 4 << true << 2;
  // The cut is at 7 - 3 = 4, inside the last line, which starts at 2. Moving back would keep five
  // characters, so this line is cut in its middle.
  QTest::newRow("last line alone too long") << QByteArray("a\nbcdef") << 3 << true << 4;
  QTest::newRow("other line ends: not certain without a line feed") << QByteArray("abcdef") << 4 << false << 0;
  QTest::newRow("other line ends: after the line feed") << QByteArray("ab\ncdef") << 4 << false << 3;
}

void TestViewTrim::droppedBlockFollowsLines() {
  QFETCH(QByteArray, text);
  QFETCH(int, max);
  QFETCH(bool, lfOnly);
  QFETCH(int, dropped);
  QCOMPARE(DroppedFromBlock(text.constData(), text.size(), max, lfOnly), std::int64_t(dropped));
}

void TestViewTrim::hexDumpDropsWhatItsDumpWould_data() {
  QTest::addColumn<int>("lineLength");
  QTest::newRow("no line feeds") << 0;
  QTest::newRow("only line feeds") << 1;
  QTest::newRow("short lines") << 3;
  QTest::newRow("lines of about 20") << 20;
  QTest::newRow("lines longer than the maximum") << 400;
}

void TestViewTrim::hexDumpDropsWhatItsDumpWould() {
  QFETCH(int, lineLength);
  for (quint32 seed = 1; seed <= 20; ++seed) {
    const QByteArray bytes = Lines(300, lineLength, seed);
    const std::string dump = Dump(bytes);
    for (int max : {1, 4, 5, 6, 17, 100, 333, 899, 900, 901, 2000}) {
      // The expected value comes from the finished text, the tested one from the raw bytes alone,
      // so a change to the dump's layout must reach both.
      const std::int64_t expected = DroppedFromBlock(dump.data(), std::int64_t(dump.size()), max, true);
      QCOMPARE(DroppedFromHexDump(Data(bytes), std::size_t(bytes.size()), max), expected);
    }
  }
}

void TestViewTrim::dumpWithoutItsHeadIsItsTail() {
  // The explicit length 3 keeps the zero byte, which would otherwise end the literal after "A".
  const QByteArray bytes = QByteArray("A\0\n", 3) + Lines(60, 4, 7) + "\n";
  const std::string dump = Dump(bytes);
  // Runs two past the end, so a skip larger than the dump must give an empty text.
  for (std::size_t skip = 0; skip <= dump.size() + 2; ++skip) {
    std::string hex = "old";
    std::int64_t feeds = -1;
    int calls = 0;
    FormatReceivedHex(Data(bytes), std::size_t(bytes.size()), hex, feeds, [&] { ++calls; }, skip);
    // substr() throws for a start beyond the size, hence the min. The earlier "old" must be gone:
    // the text is replaced, not appended to.
    QCOMPARE(hex, dump.substr(std::min(skip, dump.size())));
    // The hook still runs before every byte, and the line feeds all count.
    QCOMPARE(calls, bytes.size());
    QCOMPARE(feeds, std::int64_t(bytes.count('\n')));
  }
}

QTEST_APPLESS_MAIN(TestViewTrim)
#include "test_view_trim.moc"
