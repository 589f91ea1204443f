// The transmit view: 8-bit text with CR LF line breaks, tabs, selection and
// its length limit for typing and pasting.
#include <QClipboard>
#include <QScrollBar>
#include <QTest>

#include "toolkit/Latin1.h"
#include "toolkit/TransmitView.h"

class TestTransmitView : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void tabInsertsATab();
  void lineBreaksRoundTrip_data();
  void lineBreaksRoundTrip();
  void latin1RoundTrip();
  void nonLatin1TypedBecomesQuestionMark();
  void selectedTextUsesCrLf();
  void typingStopsAtMaxLength();
  void pasteIsCutToFit();
  void doesNotWrap();

 private:
  // Created by init() and deleted by cleanup(), which Qt Test runs around each test, so no text or
  // length limit carries over to the next one.
  TransmitView* view_ = nullptr;
};

void TestTransmitView::init() {
  view_ = new TransmitView;
  view_->resize(329, 361);
  view_->show();
  QVERIFY(QTest::qWaitForWindowExposed(view_));
  view_->setFocus();
}

void TestTransmitView::cleanup() {
  delete view_;
  view_ = nullptr;
}

void TestTransmitView::tabInsertsATab() {
  QTest::keyClicks(view_, "a");
  QTest::keyClick(view_, Qt::Key_Tab);
  QTest::keyClicks(view_, "b");
  QCOMPARE(view_->Text(), QByteArray("a\tb"));
  // Tab normally moves the focus on; here it has to stay in the view.
  QVERIFY(view_->hasFocus());
}

void TestTransmitView::lineBreaksRoundTrip_data() {
  QTest::addColumn<QByteArray>("in");
  QTest::addColumn<QByteArray>("out");
  QTest::newRow("CR LF kept") << QByteArray("a\r\nb") << QByteArray("a\r\nb");
  QTest::newRow("LF becomes CR LF") << QByteArray("a\nb") << QByteArray("a\r\nb");
  QTest::newRow("lone CR becomes CR LF") << QByteArray("a\rb") << QByteArray("a\r\nb");
  QTest::newRow("empty lines") << QByteArray("\r\n\r\n") << QByteArray("\r\n\r\n");
  QTest::newRow("final break") << QByteArray("line\r\n") << QByteArray("line\r\n");
  QTest::newRow("empty") << QByteArray() << QByteArray();
}

void TestTransmitView::lineBreaksRoundTrip() {
  QFETCH(QByteArray, in);
  QFETCH(QByteArray, out);
  view_->SetText(in);
  QCOMPARE(view_->Text(), out);
}

void TestTransmitView::latin1RoundTrip() {
  // Control bytes too: printer command files are full of ESC sequences.
  QByteArray all;
  // CR and LF are left out because either one alone comes back as CR LF; they are added as a pair
  // below.
  for (int b = 0x01; b < 0x100; ++b)
    if (b != '\r' && b != '\n') all += static_cast<char>(b);
  all += "\r\n";
  // QPlainTextEdit::toPlainText() turns no-break spaces into plain ones, so a Text() that relied
  // on it would return 0x20 for 0xA0.
  for (int b = 0x80; b < 0x100; ++b) all += static_cast<char>(b);  // no-break space 0xA0 included
  view_->SetText(all);
  QCOMPARE(view_->Text(), all);
}

void TestTransmitView::nonLatin1TypedBecomesQuestionMark() {
  view_->insertPlainText(QStringLiteral("x\u20ACy\u00E9"));
  QCOMPARE(view_->Text(), QByteArray("x?y\xE9"));
}

void TestTransmitView::selectedTextUsesCrLf() {
  view_->SetText("one\r\ntwo\r\nthree");
  QTextCursor c = view_->textCursor();
  // Positions count a line break as one, so 1 to 9 spans 8 characters, from the n of "one" to the
  // first t of "three".
  c.setPosition(1);
  c.setPosition(9, QTextCursor::KeepAnchor);  // "ne\ntwo\nt"
  view_->setTextCursor(c);
  QCOMPARE(view_->SelectedText(), QByteArray("ne\r\ntwo\r\nt"));
  // The length counts each break once, 8 in all, although the selected bytes with CR LF number 10.
  QCOMPARE(view_->SelLength(), 8);
  view_->moveCursor(QTextCursor::End);
  QCOMPARE(view_->SelLength(), 0);
  QCOMPARE(view_->SelectedText(), QByteArray());
}

void TestTransmitView::typingStopsAtMaxLength() {
  QCOMPARE(view_->MaxLength(), qsizetype{10485760});
  view_->SetMaxLength(5);
  QTest::keyClicks(view_, "abc");
  QTest::keyClick(view_, Qt::Key_Return);  // a line break counts one
  // "abc" and the break use 4 of the 5 places, so d still fits and e, f and g are refused. The
  // resulting text has 6 bytes, since the limit counts the break once.
  QTest::keyClicks(view_, "defg");
  QCOMPARE(view_->Text(), QByteArray("abc\r\nd"));
  // Typing over a selection replaces it, so it fits.
  view_->selectAll();
  QTest::keyClicks(view_, "xy");
  QCOMPARE(view_->Text(), QByteArray("xy"));
}

void TestTransmitView::pasteIsCutToFit() {
  view_->SetMaxLength(6);
  view_->SetText("ab");
  view_->moveCursor(QTextCursor::End);
  // Two of six places are taken, so four remain: 1, the break, 2 and 3. Counting CR LF as two
  // would lose the 3.
  QGuiApplication::clipboard()->setText(QStringLiteral("1\r\n23456789"));
  view_->paste();
  QCOMPARE(view_->Text(), QByteArray("ab1\r\n23"));
  view_->paste();  // full: nothing more
  QCOMPARE(view_->Text(), QByteArray("ab1\r\n23"));
}

void TestTransmitView::doesNotWrap() {
  // One unbroken line of 500 characters is wider than the 329 pixel view, so without wrapping the
  // view must offer horizontal scrolling.
  view_->SetText(QByteArray(500, 'x'));
  QCOMPARE(view_->lineWrapMode(), QPlainTextEdit::NoWrap);
  QVERIFY(view_->horizontalScrollBar()->maximum() > 0);
}

QTEST_MAIN(TestTransmitView)
#include "test_transmit_view.moc"
