// The receive views' text store and row layout, without a widget: every
// character one pixel wide (CR none), so a wrap width is a column count.
#include <QRandomGenerator>
#include <QTest>

#include "toolkit/ReceiveText.h"

namespace {

// Widths are in 64ths of a pixel, so 64 makes one column and a row of n columns is n * 64 wide.
ReceiveText::Advances OnePixelEach() {
  ReceiveText::Advances a{};
  a.fill(64);
  a['\r'] = 0;
  return a;
}

// Layout and limit are set while the text is still empty, so the first Append already wraps and
// trims by them. Zero columns gives width 0, which means no wrapping: a row then ends only at a
// line break.
ReceiveText MakeText(int columns, qsizetype max = ReceiveText::kDefaultMaxLength) {
  ReceiveText t;
  t.SetLayout(OnePixelEach(), std::int64_t{columns} * 64);
  t.SetMaxLength(max);
  return t;
}

// The rows as texts, without their line breaks.
QList<QByteArray> Rows(const ReceiveText& t) {
  QList<QByteArray> rows;
  // The expected row texts rely on RowEnd stopping before a CR or LF but after a blank, so a blank
  // hanging past the edge still shows in the row's text.
  for (qsizetype r = 0; r < t.RowCount(); ++r) rows.append(t.Mid(t.RowStart(r), t.RowEnd(r)));
  return rows;
}

// For equal texts, equal starts mean the same layout. This also tells apart layouts that differ
// only in which row owns a break character, which the texts from Rows would hide.
QList<qsizetype> RowStarts(const ReceiveText& t) {
  QList<qsizetype> starts;
  for (qsizetype r = 0; r < t.RowCount(); ++r) starts.append(t.RowStart(r));
  return starts;
}

// The same seed gives the same bytes on each run, so a failure can be repeated. The buffer may
// start uninitialized because the loop writes each byte of it.
QByteArray RandomBytes(qsizetype n, quint32 seed) {
  QRandomGenerator rng(seed);
  QByteArray b(n, Qt::Uninitialized);
  for (qsizetype i = 0; i < n; ++i) b[i] = static_cast<char>(rng.bounded(256));
  return b;
}

// Received bytes as the hexadecimal dump shows them.
QByteArray HexDump(const QByteArray& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  QByteArray out;
  out.reserve(bytes.size() * 3);
  for (char ch : bytes) {
    // Plain char may be signed, and a byte such as 0xE9 would then give a negative index. As
    // unsigned it gives 0xE9 >> 4 = 14 and 0xE9 & 15 = 9, so "E9 ".
    const auto c = static_cast<unsigned char>(ch);
    out += digits[c >> 4];
    out += digits[c & 15];
    out += ' ';
    // The line break comes after the blank of "0A ", so "A\nB" turns into "41 0A \r\n42 " and the
    // blank stays in the row's text.
    if (c == 0x0A) out += "\r\n";
  }
  return out;
}

}  // namespace

using ByteList = QList<QByteArray>;

// Qt Test runs each private slot as a test. A slot with the suffix _data runs first and fills the
// table for the slot of the same name, which QFETCH reads by column name and type. A new test must
// therefore be a private slot, and its column names must match on both sides.
class TestReceiveText : public QObject {
  Q_OBJECT

 private slots:
  void keepsEveryByteExactly();
  void countsLines_data();
  void countsLines();
  void wrapsRows_data();
  void wrapsRows();
  void appendsInPiecesLayOutAsAtOnce_data();
  void appendsInPiecesLayOutAsAtOnce();
  void rowOfFindsTheRowOfAPosition();
  void widthChangeLaysOutAgain();
  void maxLengthKeepsNewestText_data();
  void maxLengthKeepsNewestText();
  void trimmedRowsKeepTheirLayout();
  void manySmallAppendsPastTheLimitMatchOneBigAppend_data();
  void manySmallAppendsPastTheLimitMatchOneBigAppend();
  void lowerLimitTrimsAtOnce();
  void clearEmpties();
  void lineBreaks_data();
  void lineBreaks();
  void lineIndexMatchesTheText_data();
  void lineIndexMatchesTheText();
};

void TestReceiveText::keepsEveryByteExactly() {
  QByteArray all;
  // Byte 0 is among them, so the store has to go by the length passed to Append and not stop at a
  // NUL.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "\r\n\r\r\n\n\r";
  ReceiveText t = MakeText(7);
  // Uneven pieces, so that CR and LF of one break arrive apart.
  for (qsizetype i = 0, step = 1; i < all.size(); i += step, step = step % 5 + 1) t.Append(all.constData() + i, std::min(step, all.size() - i));
  QCOMPARE(t.Text(), all);
  QCOMPARE(t.Length(), all.size());
}

// A break ends a line and does not open the next one: "ab\n" is one line, and "\n\n\n" is three
// lines, each ended by its own LF.
void TestReceiveText::countsLines_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("lines");
  QTest::newRow("empty") << QByteArray() << 0;
  QTest::newRow("one without break") << QByteArray("ab") << 1;
  QTest::newRow("final LF starts no line") << QByteArray("ab\n") << 1;
  QTest::newRow("final CR LF starts no line") << QByteArray("ab\r\n") << 1;
  QTest::newRow("two") << QByteArray("ab\ncd") << 2;
  QTest::newRow("lone CR ends a line") << QByteArray("ab\rcd") << 2;
  QTest::newRow("empty lines") << QByteArray("\n\n\n") << 3;
  // The length 3 is given because the NUL in the middle would otherwise end the literal after "A".
  // The dump is "41 00 0A \r\n", one line.
  QTest::newRow("hex of 41 00 0A") << HexDump(QByteArray("\x41\x00\x0A", 3)) << 1;
  QTest::newRow("hex then more") << HexDump(QByteArray("\x0A\x0A\x42", 3)) << 3;
}

void TestReceiveText::countsLines() {
  QFETCH(QByteArray, text);
  QFETCH(int, lines);
  // Four columns make the longer texts wrap, so a count of rows would fail here: "41 00 0A " fills
  // three rows but is one line.
  ReceiveText t = MakeText(4);
  t.Append(text.constData(), text.size());
  QCOMPARE(t.LineCount(), lines);
}

// A row breaks after its last blank once a character that is not blank passes the edge, and inside
// the word only if the row has no blank to break at.
void TestReceiveText::wrapsRows_data() {
  QTest::addColumn<int>("columns");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<ByteList>("rows");
  QTest::newRow("no wrap") << 0 << QByteArray("abc def ghi\r\nxy") << ByteList{"abc def ghi", "xy"};
  QTest::newRow("word longer than a row breaks inside") << 4 << QByteArray("abcdefghij") << ByteList{"abcd", "efgh", "ij"};
  QTest::newRow("break after the blank that fits") << 4 << QByteArray("ab cd ef") << ByteList{"ab ", "cd ", "ef"};
  // "ab cd" fills the five columns and the blank after it hangs as a sixth character. With four
  // columns, as in the row above, the "d" is already too far, so the break goes back to after "ab
  // ".
  QTest::newRow("blank may hang past the edge") << 5 << QByteArray("ab cd ef") << ByteList{"ab cd ", "ef"};
  QTest::newRow("long word after a short one") << 4 << QByteArray("a bcdefgh") << ByteList{"a ", "bcde", "fgh"};
  QTest::newRow("hex bytes stay whole") << 7 << QByteArray("41 42 43 44 45 ") << ByteList{"41 42 ", "43 44 ", "45 "};
  QTest::newRow("hex line break") << 40 << HexDump("A\nB") << ByteList{"41 0A ", "42 "};
  QTest::newRow("CR takes no room at the edge") << 3 << QByteArray("abc\r\nd") << ByteList{"abc", "d"};
  // Two breaks give three rows, because the position after a final break has an empty row of its
  // own. LineCount would give 2 for the same text.
  QTest::newRow("empty lines are rows") << 4 << QByteArray("\n\n") << ByteList{"", "", ""};
  // The LF joins the full row "cd" although it has a width of its own in the table; it must not
  // wrap onto an extra row. The empty row is the one after the break.
  QTest::newRow("break at the edge then LF") << 2 << QByteArray("abcd\n") << ByteList{"ab", "cd", ""};
  QTest::newRow("empty text has one empty row") << 4 << QByteArray() << ByteList{""};
}

void TestReceiveText::wrapsRows() {
  QFETCH(int, columns);
  QFETCH(QByteArray, text);
  QFETCH(ByteList, rows);
  ReceiveText t = MakeText(columns);
  t.Append(text.constData(), text.size());
  QCOMPARE(Rows(t), rows);
}

void TestReceiveText::appendsInPiecesLayOutAsAtOnce_data() {
  QTest::addColumn<int>("columns");
  QTest::addColumn<QByteArray>("text");
  const QByteArray random = RandomBytes(3000, 7);
  const QByteArray words = "the quick brown fox jumps over the lazy dog\r\nand a verylongwordwithoutanyblankatall ends\n";
  // For hex, 39 columns hold exactly 13 bytes of three characters. At 5 and 80 the last blank of a
  // full row hangs (2 * 3 - 1 = 5, 27 * 3 - 1 = 80), and at 13 a column is left over. 0 does not
  // wrap.
  for (int columns : {0, 1, 5, 13, 39, 80}) {
    QTest::addRow("hex, %d columns", columns) << columns << HexDump(random);
    QTest::addRow("raw bytes, %d columns", columns) << columns << random;
    QTest::addRow("words, %d columns", columns) << columns << words + words;
  }
}

void TestReceiveText::appendsInPiecesLayOutAsAtOnce() {
  QFETCH(int, columns);
  QFETCH(QByteArray, text);
  ReceiveText whole = MakeText(columns);
  whole.Append(text.constData(), text.size());
  // The last row is open until more text settles it. With five columns "the q" fits, but the "u"
  // that follows moves the "q" down, so the second row starts at 4. Single bytes go through each
  // such step and also part each CR from its LF.
  for (qsizetype piece : {1, 2, 3, 7, 64}) {
    ReceiveText pieces = MakeText(columns);
    for (qsizetype i = 0; i < text.size(); i += piece) pieces.Append(text.constData() + i, std::min(piece, text.size() - i));
    QCOMPARE(pieces.Text(), text);
    QCOMPARE(RowStarts(pieces), RowStarts(whole));
    QCOMPARE(pieces.LineCount(), whole.LineCount());
  }
}

void TestReceiveText::rowOfFindsTheRowOfAPosition() {
  ReceiveText t = MakeText(4);
  const QByteArray text = "abcdefg\r\nhi";  // rows "abcd" "efg" "hi"
  t.Append(text.constData(), text.size());
  // One entry for each position from 0 to 11. The CR and LF at 7 and 8 belong to the row they end,
  // and 11, the end of the text, belongs to the last row.
  const QList<qsizetype> expected = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2};
  for (qsizetype pos = 0; pos <= text.size(); ++pos) QCOMPARE(t.RowOf(pos), expected[pos]);
  // Row 0 ends by wrapping, row 1 by CR LF, and row 2 merely at the end of the text, so only row 1
  // ends a line.
  QVERIFY(!t.RowEndsLine(0));
  QVERIFY(t.RowEndsLine(1));
  QVERIFY(!t.RowEndsLine(2));
}

void TestReceiveText::widthChangeLaysOutAgain() {
  ReceiveText t = MakeText(10);
  const QByteArray text(100, 'x');
  t.Append(text.constData(), text.size());
  QCOMPARE(t.RowCount(), 10);
  // A new width must lay out the stored text again: 100 characters make 10 rows of 10, then 4 rows
  // of 25, then one unwrapped row whose width is 100 * 64.
  t.SetLayout(OnePixelEach(), 25 * 64);
  QCOMPARE(t.RowCount(), 4);
  t.SetLayout(OnePixelEach(), 0);
  QCOMPARE(t.RowCount(), 1);
  QCOMPARE(t.MaxRowWidth(), 100 * 64);
}

// The expected texts follow one rule. If the text is too long, the lines before the cut go, and a
// line the cut falls into goes whole if it would fit the limit by itself. A line longer than the
// limit loses only its oldest characters. So "aaaa\nbbbb\ncc\n" with limit 10 has a cut at 3 and
// drops all of "aaaa\n", leaving 8 characters.
void TestReceiveText::maxLengthKeepsNewestText_data() {
  QTest::addColumn<int>("max");
  QTest::addColumn<ByteList>("appends");
  QTest::addColumn<QByteArray>("kept");
  QTest::newRow("within the limit") << 10 << ByteList{"abcd\n", "efghi"} << QByteArray("abcd\nefghi");
  QTest::newRow("drops the top line whole") << 10 << ByteList{"aaaa\nbbbb\n", "cc\n"} << QByteArray("bbbb\ncc\n");
  QTest::newRow("drops several lines") << 6 << ByteList{"a\nb\nc\nd\n", "eeee\n"} << QByteArray("eeee\n");
  QTest::newRow("cut at a line start drops only lines before it") << 4 << ByteList{"ab\ncd\n", "e"} << QByteArray("cd\ne");
  QTest::newRow("a line over the limit loses its oldest characters") << 10 << ByteList{"abcdefghijklmno"} << QByteArray("fghijklmno");
  QTest::newRow("the same when it grows in pieces") << 10 << ByteList{"abcdefgh", "ijklmno"} << QByteArray("fghijklmno");
  QTest::newRow("long line with its break") << 10 << ByteList{"abcdefghij", "\n"} << QByteArray("bcdefghij\n");
  QTest::newRow("long last line after short ones") << 10 << ByteList{"ab\ncdefghijklmnop"} << QByteArray("ghijklmnop");
  QTest::newRow("short line at the cut goes, next starts the text") << 5 << ByteList{"ab\ncd\n", "efgh"} << QByteArray("efgh");
  QTest::newRow("one append longer than the limit") << 8 << ByteList{"old\n", "x\ny\nz\n0123456789"} << QByteArray("23456789");
  QTest::newRow("one append, long last line") << 8 << ByteList{"old\n", "x\n0123456789abc"} << QByteArray("56789abc");
  QTest::newRow("one append ending in a short line") << 8 << ByteList{"1111111\n222\n33\n"} << QByteArray("222\n33\n");
  // The first append is cut to "cdefg\r". The LF then completes that break, and the line of 7
  // characters is itself over the limit of 6, so the 9 characters lose just their first three.
  QTest::newRow("CR LF split by the cut") << 6 << ByteList{"abcdefg\r", "\nxy"} << QByteArray("fg\r\nxy");
  QTest::newRow("limit zero keeps nothing") << 0 << ByteList{"abc\n", "d"} << QByteArray();
  QTest::newRow("hex lines") << 12 << ByteList{HexDump("A\nB\n"), HexDump("C")} << QByteArray("42 0A \r\n43 ");
}

void TestReceiveText::maxLengthKeepsNewestText() {
  QFETCH(int, max);
  QFETCH(ByteList, appends);
  QFETCH(QByteArray, kept);
  ReceiveText t = MakeText(3, max);
  for (const QByteArray& a : appends) {
    t.Append(a.constData(), a.size());
    QVERIFY(t.Length() <= max);
  }
  QCOMPARE(t.Text(), kept);
  ReceiveText fresh = MakeText(3);
  fresh.Append(kept.constData(), kept.size());
  // Trimming has to take the dropped lines off the count, and a line that lost only its start
  // still counts as one. The count must match that of the kept text in a store with the default
  // limit.
  QCOMPARE(t.LineCount(), fresh.LineCount());
}

void TestReceiveText::trimmedRowsKeepTheirLayout() {
  // Rows after the top one stay as they were laid out; only the top row,
  // cut into by the trim, is shorter. Here one long line of words.
  ReceiveText t = MakeText(10, 40);
  const QByteArray words = "aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj ";
  t.Append(words.constData(), 30);
  const QList<QByteArray> before = Rows(t);  // "aaaa bbbb " "cccc dddd " "eeee ffff "
  t.Append(words.constData() + 30, 17);      // 47 characters: the oldest 7 go
  QCOMPARE(t.Text(), words.mid(7, 40));
  const QList<QByteArray> after = Rows(t);
  QCOMPARE(after.first(), QByteArray("bb "));
  // Laying the kept text out afresh would start with "bb cccc " and shift the rows after it, so
  // this shows that rows below the cut are left alone.
  QCOMPARE(after.mid(1, 2), before.mid(1, 2));
  QCOMPARE(after.last(), QByteArray("iiii jj"));
  // And the open row goes on wrapping as before.
  t.Append(words.constData() + 47, 3);
  // The text is 43 characters long for a moment, so three more go from the top, exactly the "bb "
  // row, while the last row grows to its ten columns.
  QCOMPARE(Rows(t).last(), QByteArray("iiii jjjj "));
}

void TestReceiveText::manySmallAppendsPastTheLimitMatchOneBigAppend_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("max");
  QTest::addColumn<bool>("keptStartsALine");
  QByteArray noBreak = RandomBytes(60000, 11);
  // Without LF bytes HexDump adds no breaks, so the dump is a single line of 180000 characters,
  // far over the limit. That is the case where the top line is cut instead of dropped.
  noBreak.replace('\n', 'x');
  QTest::newRow("hex with line breaks") << HexDump(RandomBytes(60000, 3)) << 50000 << true;
  QTest::newRow("hex without line breaks") << HexDump(noBreak) << 50000 << false;
  QTest::newRow("raw text") << RandomBytes(200000, 5) << 50000 << true;
}

void TestReceiveText::manySmallAppendsPastTheLimitMatchOneBigAppend() {
  QFETCH(QByteArray, text);
  QFETCH(int, max);
  QFETCH(bool, keptStartsALine);
  ReceiveText whole = MakeText(39, max);
  whole.Append(text.constData(), text.size());
  ReceiveText pieces = MakeText(39, max);
  // 4096 is not a multiple of 3, so pieces end in the middle of hex bytes too. This store trims
  // many times on the way, the other one only once, and both must end with the same text.
  for (qsizetype i = 0; i < text.size(); i += 4096) pieces.Append(text.constData() + i, std::min<qsizetype>(4096, text.size() - i));
  QCOMPARE(pieces.Text(), whole.Text());
  QVERIFY(whole.Length() <= max);
  QVERIFY(text.endsWith(whole.Text()));
  // How much is lost depends on the length of the line at the cut. The fixed seeds settle that, so
  // another seed may need another bound.
  QVERIFY(whole.Length() > max - 1000);  // only a short line's worth is lost
  QCOMPARE(pieces.LineCount(), whole.LineCount());
  // Kept text that starts a line is laid out as in a fresh view; a line cut
  // at its start keeps the rows it had.
  ReceiveText fresh = MakeText(39);
  const QByteArray kept = whole.Text();
  fresh.Append(kept.constData(), kept.size());
  if (keptStartsALine) {
    QCOMPARE(RowStarts(pieces), RowStarts(fresh));
  } else {
    // 180000 - 50000 = 130000 characters go, which is 3333 rows of 39 and 13 more, so the top row
    // keeps 26. A fresh layout starts its rows elsewhere and may need one row more or less.
    QVERIFY(qAbs(pieces.RowCount() - fresh.RowCount()) <= 1);
    // The first row is left out because the cut shortened it, and the last because it may not be
    // full yet.
    for (qsizetype r = 1; r + 1 < pieces.RowCount(); ++r)
      QCOMPARE(pieces.RowEnd(r) - pieces.RowStart(r), qsizetype{39});  // full rows of 13 bytes
  }
}

void TestReceiveText::lowerLimitTrimsAtOnce() {
  ReceiveText t = MakeText(0);
  const QByteArray text = "one\ntwo\nthree\n";
  t.Append(text.constData(), text.size());
  // The 14 characters are 5 too many. The cut falls in "two\n", so that line goes as well and 6
  // characters remain: the row "three" and the empty row after its break.
  t.SetMaxLength(9);
  QCOMPARE(t.Text(), QByteArray("three\n"));
  QCOMPARE(t.RowCount(), 2);
}

void TestReceiveText::clearEmpties() {
  ReceiveText t = MakeText(3);
  const QByteArray text = "abcdef\nghi";
  t.Append(text.constData(), text.size());
  t.Clear();
  QCOMPARE(t.Length(), 0);
  QCOMPARE(t.LineCount(), 0);
  QCOMPARE(t.RowCount(), 1);
  QCOMPARE(t.Origin(), 0);
  t.Append("x", 1);
  QCOMPARE(t.Text(), QByteArray("x"));
}

// Lone CR, lone LF and CR LF each end one line, whether the bytes come at once
// or a CR and its LF in two appends.
void TestReceiveText::lineBreaks_data() {
  QTest::addColumn<int>("columns");
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<ByteList>("rows");
  // The position after a final break is listed too, though no line is counted there:
  // "READY\rOK\rERROR 12\r" has starts 0, 6, 9 and 18, and 18 is the text's length.
  QTest::addColumn<QList<qsizetype>>("lineStarts");
  QTest::newRow("lone CR") << 10 << QByteArray("READY\rOK\rERROR 12\r") << ByteList{"READY", "OK", "ERROR 12", ""}
                           << QList<qsizetype>{0, 6, 9, 18};
  QTest::newRow("lone LF") << 10 << QByteArray("ab\ncd") << ByteList{"ab", "cd"} << QList<qsizetype>{0, 3};
  QTest::newRow("CR LF is one break") << 10 << QByteArray("ab\r\ncd\r\n") << ByteList{"ab", "cd", ""}
                                      << QList<qsizetype>{0, 4, 8};
  QTest::newRow("LF CR is two") << 10 << QByteArray("a\n\rb") << ByteList{"a", "", "b"} << QList<qsizetype>{0, 2, 3};
  // The first CR stands alone and ends "a" at 2; the second pairs with the LF and ends an empty
  // line at 4.
  QTest::newRow("CR CR LF") << 10 << QByteArray("a\r\r\nb") << ByteList{"a", "", "b"} << QList<qsizetype>{0, 2, 4};
  QTest::newRow("mixed") << 10 << QByteArray("1\r2\n3\r\n4") << ByteList{"1", "2", "3", "4"} << QList<qsizetype>{0, 2, 4, 7};
  QTest::newRow("wrapped line then CR") << 4 << QByteArray("abcdefg\rh") << ByteList{"abcd", "efg", "h"}
                                        << QList<qsizetype>{0, 8};
}

void TestReceiveText::lineBreaks() {
  QFETCH(int, columns);
  QFETCH(QByteArray, text);
  QFETCH(ByteList, rows);
  QFETCH(QList<qsizetype>, lineStarts);
  // In single bytes a CR comes before it is known whether an LF follows. After "ab\r" the next
  // line starts at 3, and the LF has to move that start to 4 without adding a line.
  for (qsizetype piece : {text.size(), qsizetype{1}, qsizetype{2}}) {
    ReceiveText t = MakeText(columns);
    for (qsizetype i = 0; i < text.size(); i += piece) t.Append(text.constData() + i, std::min(piece, text.size() - i));
    QCOMPARE(Rows(t), rows);
    const bool endsInBreak = text.endsWith('\n') || text.endsWith('\r');
    QCOMPARE(t.LineCount(), lineStarts.size() - (endsInBreak ? 1 : 0));
    // Every position belongs to the line that starts last at or before it.
    for (qsizetype pos = 0; pos <= text.size(); ++pos) {
      qsizetype expected = 0;
      for (qsizetype s : lineStarts)
        if (s <= pos) expected = s;
      QCOMPARE(t.LineStartAt(pos), expected);
      // The first start after pos, or the text's length if there is none: in "ab\ncd" position 2
      // gives 3, and position 3 gives 5.
      const auto next = std::upper_bound(lineStarts.begin(), lineStarts.end(), pos);
      QCOMPARE(t.NextLineStart(pos), next == lineStarts.end() ? text.size() : *next);
    }
  }
}

// The line and row index over many blocks of rows, with the top trimmed away:
// every line start and row start as a plain scan of the kept text finds it.
void TestReceiveText::lineIndexMatchesTheText_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<int>("max");
  QTest::addColumn<bool>("wideB");  // 'b' three pixels wide: a word moved down may not fit its row either
  QByteArray breaks = RandomBytes(40000, 21);
  // Random bytes choose from six characters, two of them breaks, so lines are very short and CR LF
  // pairs turn up by chance. The cast keeps the index from being negative.
  for (char& c : breaks) c = "\r\nab c"[static_cast<unsigned char>(c) % 6];
  QByteArray words = RandomBytes(40000, 23);
  for (char& c : words) c = "\rab cdbb \t"[static_cast<unsigned char>(c) % 10];
  QTest::newRow("dense breaks") << breaks << 30000 << false;
  QTest::newRow("dense breaks, trimmed") << breaks << 7001 << false;
  QTest::newRow("all LF") << QByteArray(30000, '\n') << 9000 << false;
  QTest::newRow("all CR") << QByteArray(30000, '\r') << 9000 << false;
  // Each line has 4 characters, so the limit of 9999 is met by 2499 whole lines, 9996 characters.
  QTest::newRow("CR LF lines") << QByteArray("OK\r\n").repeated(8000) << 9999 << false;
  QTest::newRow("random bytes") << RandomBytes(60000, 22) << 20000 << false;
  QTest::newRow("short words, wide letters") << words << 30000 << true;
  QTest::newRow("short words, wide letters, trimmed") << words << 5003 << true;
}

void TestReceiveText::lineIndexMatchesTheText() {
  QFETCH(QByteArray, text);
  QFETCH(int, max);
  QFETCH(bool, wideB);
  ReceiveText t = MakeText(5, max);
  ReceiveText::Advances advances = OnePixelEach();
  // With 'b' at three columns, "a bb" is 8 wide in a row of 5. The word moves down, but at 6 it is
  // still too wide and must be split again, giving "a ", "b" and "b".
  if (wideB) advances['b'] = 3 * 64;
  t.SetLayout(advances, 5 * 64);
  QRandomGenerator rng(5);
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype n = std::min<qsizetype>(1 + rng.bounded(700), text.size() - i);
    t.Append(text.constData() + i, n);
    i += n;
  }
  const QByteArray kept = t.Text();
  QVERIFY(text.endsWith(kept));
  QVERIFY(kept.size() <= max);
  QList<qsizetype> starts{0};
  for (qsizetype p = 1; p <= kept.size(); ++p) {
    const char before = kept[p - 1];
    // An LF ends a line in any case, a CR only if no LF follows. The size test comes first so that
    // a CR at the very end is not checked against a character past the text.
    if (before == '\n' || (before == '\r' && (p == kept.size() || kept[p] != '\n'))) starts.append(p);
  }
  const bool endsInBreak = kept.endsWith('\n') || kept.endsWith('\r');
  QCOMPARE(t.LineCount(), kept.isEmpty() ? 0 : starts.size() - (endsInBreak ? 1 : 0));
  qsizetype line = 0;
  // The steps are 1, 2 and 4 in turn (0, 1, 3, 7, 8, 10, 14), a sample in place of each position.
  // They only go up, so line can move forward along starts without searching again.
  for (qsizetype pos = 0; pos <= kept.size(); pos += 1 + pos % 7) {
    while (line + 1 < starts.size() && starts[line + 1] <= pos) ++line;
    QCOMPARE(t.LineStartAt(pos), starts[line]);
    QCOMPARE(t.NextLineStart(pos), line + 1 < starts.size() ? starts[line + 1] : kept.size());
  }
  // Rows: as many as were counted while the text came in (the rows of each
  // block are laid out again when asked for), each one fits, a line start
  // always starts a row, and RowOf agrees.
  const QList<qsizetype> rowStarts = RowStarts(t);
  // Strictly rising starts mean that no two rows share a start; the empty row after a final break
  // starts at the text's length.
  for (qsizetype r = 1; r < rowStarts.size(); ++r) QVERIFY2(rowStarts[r] > rowStarts[r - 1], qPrintable(QString::number(r)));
  for (qsizetype s : starts) QVERIFY(rowStarts.contains(s));
  ReceiveText fresh = MakeText(5);
  fresh.SetLayout(advances, 5 * 64);
  fresh.Append(kept.constData(), kept.size());
  // The lines here are short, so trimming dropped whole lines: the rows are
  // those of a fresh layout.
  QCOMPARE(rowStarts, RowStarts(fresh));
  for (qsizetype r = 0; r < t.RowCount(); ++r) {
    qsizetype e = t.RowEnd(r);
    std::int64_t width = 0;
    while (e > t.RowStart(r) && (t.At(e - 1) == ' ' || t.At(e - 1) == '\t')) --e;  // blanks may hang
    for (qsizetype i = t.RowStart(r); i < e; ++i) width += advances[t.At(i)];
    // The second condition allows a single character wider than the row, since a row has to take
    // at least one character for the layout to move on.
    QVERIFY(width <= 5 * 64 || e - t.RowStart(r) == 1);
    QCOMPARE(t.RowOf(t.RowStart(r)), r);
  }
}

// The store needs no window or font, so the test runs with a core application and no display.
QTEST_GUILESS_MAIN(TestReceiveText)
#include "test_receive_text.moc"
