#include <QTest>

#include <vector>

#include "app/core/HexRow.h"

namespace {
QByteArray Parse(const std::string& text, int* count = nullptr) {
  std::uint8_t buffer[HexDataSize] = {};
  int n = ParseHexData(text, buffer);
  if (count) *count = n;
  return QByteArray(reinterpret_cast<const char*>(buffer), n);
}
}  // namespace

class TestHexRow : public QObject {
  Q_OBJECT
 private slots:
  void parse_data();
  void parse();
  void hexToByte_data();
  void hexToByte();
  void longRowStopsAtBufferSize();
};

void TestHexRow::parse_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QByteArray>("bytes");
  QTest::newRow("spaced pairs") << QByteArray("1B 40 0D 0A") << QByteArray::fromHex("1B400D0A");
  QTest::newRow("lower case, no blanks") << QByteArray("1b400d0a") << QByteArray::fromHex("1B400D0A");
  QTest::newRow("lone last digit is a high half") << QByteArray("ABC") << QByteArray::fromHex("ABC0");
  QTest::newRow("blank inside a pair") << QByteArray("A B") << QByteArray::fromHex("A0B0");
  QTest::newRow("two blanks: second is a digit") << QByteArray("AB  CD") << QByteArray::fromHex("AB0CD0");
  QTest::newRow("1G") << QByteArray("1G") << QByteArray::fromHex("10");
  QTest::newRow("G1") << QByteArray("G1") << QByteArray::fromHex("01");
  QTest::newRow("0x prefix") << QByteArray("0x41") << QByteArray::fromHex("0041");
  QTest::newRow("comma separator") << QByteArray("1B,40") << QByteArray::fromHex("1B0400");
  QTest::newRow("leading blank") << QByteArray(" AB") << QByteArray::fromHex("AB");
  QTest::newRow("leading tab") << QByteArray("\tAB") << QByteArray::fromHex("AB");
  QTest::newRow("trailing blank") << QByteArray("AB ") << QByteArray::fromHex("AB");
  QTest::newRow("trailing tab") << QByteArray("AB\t") << QByteArray::fromHex("AB");
  QTest::newRow("empty") << QByteArray("") << QByteArray();
  QTest::newRow("one blank") << QByteArray(" ") << QByteArray();
  QTest::newRow("one digit") << QByteArray("7") << QByteArray::fromHex("70");
  QTest::newRow("blank then lone digit") << QByteArray(" 7") << QByteArray::fromHex("70");
  QTest::newRow("two blanks") << QByteArray("  ") << QByteArray::fromHex("00");
  QTest::newRow("all nibbles") << QByteArray("0123456789abcdefABCDEF")
                               << QByteArray::fromHex("0123456789ABCDEFABCDEF");
  // Bytes above 0x7F are no digits, whatever the locale would upper-case them to.
  QTest::newRow("high bytes") << QByteArray("\xE1\xC1") << QByteArray::fromHex("00");
}

void TestHexRow::parse() {
  QFETCH(QByteArray, text);
  QFETCH(QByteArray, bytes);
  QCOMPARE(Parse(text.toStdString()), bytes);
}

void TestHexRow::hexToByte_data() {
  QTest::addColumn<QByteArray>("chars");  // two characters, or one and the terminator
  QTest::addColumn<int>("value");
  QTest::newRow("FF") << QByteArray("FF") << 0xFF;
  QTest::newRow("fa") << QByteArray("fa") << 0xFA;
  QTest::newRow("09") << QByteArray("09") << 0x09;
  QTest::newRow("terminator second") << QByteArray("C") << 0xC0;
  QTest::newRow("terminator first") << QByteArray("") << 0x00;
  QTest::newRow("x and blank") << QByteArray("x ") << 0x00;
  QTest::newRow("g is no digit") << QByteArray("g5") << 0x05;
}

void TestHexRow::hexToByte() {
  QFETCH(QByteArray, chars);
  QFETCH(int, value);
  QCOMPARE(int(HexToByte(chars.constData())), value);
}

void TestHexRow::longRowStopsAtBufferSize() {
  // 2000 characters would give 1000 bytes; only the first 512 are stored and
  // nothing is written past the buffer (ASan watches the exact-size block).
  std::string text;
  for (int i = 0; i < 1000; ++i) text += (i < 512 ? "5A" : "C3");
  std::vector<std::uint8_t> buffer(HexDataSize);
  QCOMPARE(ParseHexData(text, buffer.data()), HexDataSize);
  QVERIFY(std::all_of(buffer.begin(), buffer.end(), [](std::uint8_t b) { return b == 0x5A; }));
  // Separators count towards the row, not the bound: 512 pairs exactly fill it.
  std::string spaced;
  for (int i = 0; i < HexDataSize; ++i) spaced += " 01";
  int count = 0;
  QCOMPARE(Parse(spaced, &count), QByteArray(HexDataSize, '\x01'));
}

QTEST_GUILESS_MAIN(TestHexRow)
#include "test_hex_row.moc"
