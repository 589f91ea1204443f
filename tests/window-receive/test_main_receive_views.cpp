// The two receive views of the main window as a user meets them: after every
// display step both end at their bottom, also when the step made the vertical
// scroll bar appear (the rows narrow and wrap anew); a keyboard selection
// stays where it is while blocks arrive.
#include <QScrollBar>
#include <QTest>
#include <cstring>

#include "WindowReceiveHelpers.h"
#include "support/MainWindowFixture.h"

namespace {

// Hands bytes to the poll as a TCP reply would and waits for the tick.
bool Receive(TFormMain& w, const QByteArray& bytes) {
  if (w.TcpReceiveCount + bytes.size() > TcpReceiveBufferSize) return false;
  AddTcpReply(w, bytes);
  return QTest::qWaitFor([&] { return w.TcpReceiveCount == 0; }, 5000);
}

// The scroll bar stands at the end of its range, the range fits the rows laid
// out now, and the text's end is on the last row in sight.
bool AtBottom(ReceiveView* v) {
  const QScrollBar* bar = v->verticalScrollBar();
  const QRect end = v->CharacterRect(v->Length());
  const int height = v->viewport()->height();
  return bar->value() == bar->maximum() && bar->value() == v->FirstVisibleRow() &&
         bar->maximum() == std::max<qsizetype>(0, v->RowCount() - v->VisibleRows()) && end.top() >= 0 &&
         end.bottom() < height && (bar->maximum() == 0 || end.bottom() + v->RowHeight() >= height);
}

bool BothAtBottom(TFormMain& w) {
  // The views bring their scroll bars up to date at their next frame.
  return QTest::qWaitFor([&] { return AtBottom(w.RichEditRNum) && AtBottom(w.RichEditRText); }, 1000);
}

QByteArray HexOf(const QByteArray& bytes) {
  QByteArray out;
  for (char c : bytes) {
    out += QByteArray::number(static_cast<unsigned char>(c), 16).rightJustified(2, '0').toUpper() + ' ';
    if (c == '\n') out += "\r\n";
  }
  return out;
}

// Rows a text takes in a view like `like`, with and without its vertical bar.
std::pair<qsizetype, qsizetype> RowsWithAndWithout(ReceiveView* like, const QByteArray& text) {
  std::pair<qsizetype, qsizetype> rows;
  for (Qt::ScrollBarPolicy policy : {Qt::ScrollBarAlwaysOn, Qt::ScrollBarAlwaysOff}) {
    ReceiveView probe;
    probe.setFont(like->font());
    probe.setVerticalScrollBarPolicy(policy);
    probe.resize(like->size());
    probe.show();
    probe.Append(text);
    (policy == Qt::ScrollBarAlwaysOn ? rows.first : rows.second) = probe.RowCount();
  }
  return rows;
}

// A line of words that wraps into more rows once the scroll bar is shown, in
// the text view and, where its width allows, in the dump too.
QByteArray LineThatWrapsAnew(TFormMain& w) {
  QByteArray best;
  for (int n = 20; n < 160; ++n) {
    QByteArray line;
    for (int i = 0; line.size() < n; ++i) line += QByteArray("ab cde fghij k lmnopq rs ").mid(i % 25, 1);
    line += "\r\n";
    const auto text = RowsWithAndWithout(w.RichEditRText, line);
    if (text.first == text.second) continue;
    if (best.isEmpty()) best = line;
    const auto hex = RowsWithAndWithout(w.RichEditRNum, HexOf(line));
    if (hex.first != hex.second) return line;
  }
  return best;
}

QByteArray Repeat(const QByteArray& line, qsizetype bytes) {
  QByteArray out;
  while (out.size() + line.size() <= bytes) out += line;
  return out;
}

}  // namespace

class TestMainReceiveViews : public QObject {
  Q_OBJECT
 private slots:
  void endAtTheBottomAfterTheOldLogAtStart();
  void endAtTheBottomAfterClearAndAnOverflowingBlock();
  void endAtTheBottomAsBlocksMakeTheScrollBarAppear();
  void keyboardSelectionStaysWhileBlocksArrive();
};

void TestMainReceiveViews::endAtTheBottomAfterTheOldLogAtStart() {
  MainWindowFixture fixture;
  // A first run chooses the line; the second finds the log that it left.
  const QByteArray line = LineThatWrapsAnew(fixture.Start());
  QVERIFY(!line.isEmpty());
  fixture.window.reset();
  fixture.folder.write("Receive.tmp", Repeat(line, 3000 * 41));
  TFormMain& w = fixture.Start();
  QVERIFY(w.RichEditRText->verticalScrollBar()->maximum() > 0 || w.RichEditRText->RowCount() > 100);
  QVERIFY(BothAtBottom(w));
}

void TestMainReceiveViews::endAtTheBottomAfterClearAndAnOverflowingBlock() {
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  const QByteArray line = LineThatWrapsAnew(w);
  QVERIFY2(!line.isEmpty(), "no line wraps differently with and without the scroll bar");
  QVERIFY(Receive(w, Repeat(line, 30000)));
  QVERIFY(BothAtBottom(w));
  w.ButtonClear->click();
  QCOMPARE(w.RichEditRText->Length(), 0);
  QVERIFY(Receive(w, Repeat(line, 30000)));
  QVERIFY(BothAtBottom(w));
}

void TestMainReceiveViews::endAtTheBottomAsBlocksMakeTheScrollBarAppear() {
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  const QByteArray line = LineThatWrapsAnew(w);
  QVERIFY(!line.isEmpty());
  // A few lines a block, until well past the point where both views overflow.
  int blocks = 0;
  while (std::min(w.RichEditRNum->verticalScrollBar()->maximum(), w.RichEditRText->verticalScrollBar()->maximum()) < 5 &&
         blocks < 200) {
    QVERIFY(Receive(w, line + line.left(line.size() / 3) + "\n" + line));
    QVERIFY2(BothAtBottom(w), qPrintable(QStringLiteral("after block %1").arg(blocks)));
    ++blocks;
  }
  QVERIFY(w.RichEditRText->verticalScrollBar()->isVisible());
  QVERIFY(w.RichEditRNum->verticalScrollBar()->isVisible());
}

void TestMainReceiveViews::keyboardSelectionStaysWhileBlocksArrive() {
  MainWindowFixture fixture;
  TFormMain& w = fixture.Start();
  QByteArray first;
  for (int i = 0; i < 60; ++i) first += "reply " + QByteArray::number(i) + "\r";
  QVERIFY(Receive(w, first));
  for (ReceiveView* view : {w.RichEditRText, w.RichEditRNum}) {
    view->setFocus();
    QTest::keyClick(view, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_Down);
    QTest::keyClick(view, Qt::Key_Right);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_End, Qt::ShiftModifier);
    QVERIFY(view->HasSelection());
    const qsizetype start = view->SelectionStart();
    const qsizetype caret = view->CursorPosition();
    const QByteArray selected = view->SelectedText();
    QCOMPARE(start, view->Store().RowStart(1) + 1);
    QCOMPARE(caret, view->Store().RowEnd(3));
    QVERIFY(Receive(w, "more\rand more\r"));
    QVERIFY(BothAtBottom(w));
    QCOMPARE(view->SelectionStart(), start);
    QCOMPARE(view->CursorPosition(), caret);
    QCOMPARE(view->SelectedText(), selected);
    // The selection goes on from where it was.
    QTest::keyClick(view, Qt::Key_Down, Qt::ShiftModifier);
    QCOMPARE(view->SelectionStart(), start);
    QCOMPARE(view->FirstVisibleRow() + view->CaretRect().top() / view->RowHeight(), qsizetype{4});
  }
  // In the text view each lone CR ended a line.
  QCOMPARE(w.RichEditRText->LineCount(), 64);
  QCOMPARE(w.ReceivedLines, 0);  // the counter counts line feeds only
}

QTEST_MAIN(TestMainReceiveViews)
#include "test_main_receive_views.moc"
