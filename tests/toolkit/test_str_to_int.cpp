/*
 * Runs StrToInt over two tables, one of texts it must convert and one of texts it must refuse with
 * EConvertError. Each _data slot fills the rows and Qt Test calls the slot of the same name once
 * per row. Together the tables fix the grammar: leading blanks, one optional sign, an optional $
 * or 0x prefix, then at least one digit and nothing after it, with a result that fits 32 signed
 * bits.
 */
#include <QTest>

#include "toolkit/Exceptions.h"
#include "toolkit/StrToInt.h"

class TestStrToInt : public QObject {
  Q_OBJECT
 private slots:
  void valid_data();
  void valid();
  void invalid_data();
  void invalid();
};

void TestStrToInt::valid_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("value");
  QTest::newRow("port") << QByteArray("9100") << 9100;
  QTest::newRow("leading blanks") << QByteArray("   80") << 80;
  QTest::newRow("plus") << QByteArray("+5") << 5;
  QTest::newRow("minus") << QByteArray("-12") << -12;
  QTest::newRow("blanks then sign") << QByteArray("  -7") << -7;
  // The 22 characters hold the value 42, so the range check must go by value and not by the number
  // of digits.
  QTest::newRow("leading zeros") << QByteArray("0000000000000000000042") << 42;
  QTest::newRow("zero") << QByteArray("0") << 0;
  QTest::newRow("minus zero") << QByteArray("-0") << 0;
  QTest::newRow("largest") << QByteArray("2147483647") << INT32_MAX;
  // The magnitude 2147483648 is one more than INT32_MAX, so the limit depends on the sign.
  QTest::newRow("smallest") << QByteArray("-2147483648") << INT32_MIN;
  // Hex 238C is 9100 in decimal.
  QTest::newRow("dollar hex") << QByteArray("$238C") << 0x238C;
  QTest::newRow("0x hex") << QByteArray("0x1f") << 0x1F;
  QTest::newRow("0X hex") << QByteArray("0XFF") << 0xFF;
  QTest::newRow("signed hex") << QByteArray("-$10") << -16;
  QTest::newRow("largest hex") << QByteArray("$7FFFFFFF") << INT32_MAX;
  QTest::newRow("smallest hex") << QByteArray("-0x80000000") << INT32_MIN;
}

void TestStrToInt::valid() {
  QFETCH(QByteArray, text);
  QFETCH(int, value);
  QCOMPARE(StrToInt(text.toStdString()), value);
}

void TestStrToInt::invalid_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::newRow("empty") << QByteArray("");
  QTest::newRow("letters") << QByteArray("abc");
  QTest::newRow("trailing letter") << QByteArray("12a");
  QTest::newRow("trailing blank") << QByteArray("12 ");
  QTest::newRow("only blanks") << QByteArray("   ");
  QTest::newRow("only a sign") << QByteArray("-");
  QTest::newRow("blank after sign") << QByteArray("- 1");
  QTest::newRow("two signs") << QByteArray("+-1");
  QTest::newRow("only dollar") << QByteArray("$");
  QTest::newRow("only 0x") << QByteArray("0x");
  QTest::newRow("hex digit without prefix") << QByteArray("1F");
  QTest::newRow("sign after dollar") << QByteArray("$-5");
  // Of the white space, blanks are skipped in front but a tab is not.
  QTest::newRow("leading tab") << QByteArray("\t5");
  QTest::newRow("decimal point") << QByteArray("1.5");
  QTest::newRow("one past largest") << QByteArray("2147483648");
  QTest::newRow("one below smallest") << QByteArray("-2147483649");
  // Hex follows the same signed limit: $80000000 is refused and does not wrap to INT32_MIN.
  QTest::newRow("hex past largest") << QByteArray("$80000000");
  // At 26 digits the value exceeds 64 bits too, so a wider accumulator alone does not catch it.
  QTest::newRow("very long") << QByteArray("99999999999999999999999999");
}

void TestStrToInt::invalid() {
  QFETCH(QByteArray, text);
  try {
    StrToInt(text.toStdString());
    QFAIL("no exception");
  } catch (const EConvertError& e) {
    // The message quotes the input unchanged, blanks included: "12 " gives '12 ' is not a valid
    // integer value.
    QCOMPARE(QByteArray(e.what()), "'" + text + "' is not a valid integer value");
  }
}

QTEST_GUILESS_MAIN(TestStrToInt)
#include "test_str_to_int.moc"
