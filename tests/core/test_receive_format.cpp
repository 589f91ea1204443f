/*
 * Checks FormatReceived, which turns received bytes into a hex string and a text string and
 * reports the line feeds among them. The rows of format_data pin the exact output for short
 * inputs, while the other two cases pin how often the hook runs and what comes out for all 256
 * byte values. The results come back through the caller's strings and counter, which the checks
 * read after the call.
 */
#include <QTest>

#include <vector>

#include "app/core/ReceiveFormat.h"

class TestReceiveFormat : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test pairs the two by the _data suffix: the table is filled first, then format runs once
  // per row.
  void format_data();
  void format();
  void hookRunsOnceBeforeEachByte();
  void everyByteValue();
};

void TestReceiveFormat::format_data() {
  QTest::addColumn<QByteArray>("bytes");
  QTest::addColumn<QByteArray>("hex");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("lineFeeds");
  // The explicit size 3 is needed because a QByteArray built from a literal alone ends at the
  // first zero. The zero byte shows as 00 in the hex but is dropped from the text; the line feed
  // adds \r\n to the hex after its own 0A.
  QTest::newRow("letter, zero, line feed") << QByteArray("A\0\n", 3) << QByteArray("41 00 0A \r\n")
                                           << QByteArray("A\n") << 1;
  // A carriage return is an ordinary byte here: it breaks no hex line and stays in the text.
  QTest::newRow("no line feed") << QByteArray("\x01\xFE\r") << QByteArray("01 FE 0D ")
                                << QByteArray("\x01\xFE\r") << 0;
  QTest::newRow("nothing") << QByteArray() << QByteArray() << QByteArray() << 0;
  QTest::newRow("only zeros") << QByteArray(3, '\0') << QByteArray("00 00 00 ") << QByteArray() << 0;
  QTest::newRow("line feeds in a row") << QByteArray("\n\nx") << QByteArray("0A \r\n0A \r\n78 ")
                                       << QByteArray("\n\nx") << 2;
}

void TestReceiveFormat::format() {
  QFETCH(QByteArray, bytes);
  QFETCH(QByteArray, hex);
  QFETCH(QByteArray, text);
  QFETCH(int, lineFeeds);
  // Earlier contents are replaced, not appended to.
  std::string hexOut = "old", textOut = "old";
  // Starting at -1 makes the rows that expect 0 fail unless the call really stores a count.
  std::int64_t feeds = -1;
  FormatReceived(reinterpret_cast<const std::uint8_t*>(bytes.constData()), std::size_t(bytes.size()), hexOut,
                 textOut, feeds);
  QCOMPARE(QByteArray::fromStdString(hexOut), hex);
  QCOMPARE(QByteArray::fromStdString(textOut), text);
  QCOMPARE(feeds, std::int64_t(lineFeeds));
}

void TestReceiveFormat::hookRunsOnceBeforeEachByte() {
  const std::uint8_t bytes[] = {0x0A, 0x41, 0x00, 0x0A, 0x42};
  std::string hex, text;
  std::int64_t feeds = 0;
  int calls = 0;
  FormatReceived(bytes, sizeof bytes, hex, text, feeds, [&] { ++calls; });
  // The zero byte counts as well, although it adds nothing to the text, so five bytes give five
  // calls.
  QCOMPARE(calls, int(sizeof bytes));
  QCOMPARE(feeds, std::int64_t(2));
  calls = 0;
  FormatReceived(bytes, 0, hex, text, feeds, [&] { ++calls; });
  QCOMPARE(calls, 0);
}

void TestReceiveFormat::everyByteValue() {
  std::vector<std::uint8_t> all(256);
  for (int i = 0; i < 256; ++i) all[i] = std::uint8_t(i);
  std::string hex, text;
  std::int64_t feeds = 0;
  FormatReceived(all.data(), all.size(), hex, text, feeds);
  QCOMPARE(feeds, std::int64_t(1));
  // Three characters per byte make 768, and the \r\n after the single 0A brings it to 770.
  QCOMPARE(hex.size(), std::size_t(256 * 3 + 2));
  QCOMPARE(QByteArray::fromStdString(hex.substr(0, 12)), QByteArray("00 01 02 03 "));
  QCOMPARE(QByteArray::fromStdString(hex.substr(hex.size() - 6)), QByteArray("FE FF "));
  // Only byte 0 is left out of the text, so it holds 255 characters and begins with 1.
  QCOMPARE(text.size(), std::size_t(255));
  QCOMPARE(std::uint8_t(text.front()), std::uint8_t(1));
}

QTEST_GUILESS_MAIN(TestReceiveFormat)
#include "test_receive_format.moc"
