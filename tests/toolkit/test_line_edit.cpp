// The one-line edit: its limit holds for typing and pasting, not for texts
// set from code, and a longer text loaded from code cannot grow.
#include <QClipboard>
#include <QTest>

#include "toolkit/LineEdit.h"

class TestLineEdit : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void typingAndPastingStopAtTheLimit();
  void textFromCodeIsTakenWhole();
  void latin1RoundTrip();

 private:
  LineEdit* edit_ = nullptr;
};

void TestLineEdit::init() {
  edit_ = new LineEdit;
  edit_->show();
  QVERIFY(QTest::qWaitForWindowExposed(edit_));
  edit_->setFocus();
}

void TestLineEdit::cleanup() {
  delete edit_;
  edit_ = nullptr;
}

void TestLineEdit::typingAndPastingStopAtTheLimit() {
  edit_->setMaxLength(16);
  QTest::keyClicks(edit_, "192.168.100.200:9100");
  QCOMPARE(edit_->Text(), QByteArray("192.168.100.200:"));
  edit_->clear();
  QTest::keyClicks(edit_, "ab");
  QGuiApplication::clipboard()->setText(QStringLiteral("0123456789ABCDEFGH"));
  edit_->paste();
  QCOMPARE(edit_->Text(), QByteArray("ab0123456789ABCD"));
}

void TestLineEdit::textFromCodeIsTakenWhole() {
  edit_->setMaxLength(512);
  const QByteArray row = QByteArray("41 ").repeated(200);  // 600 characters
  edit_->SetText(row);
  QCOMPARE(edit_->Text(), row);
  QCOMPARE(edit_->maxLength(), 512);
  // Typing cannot make it longer...
  edit_->end(false);
  QTest::keyClicks(edit_, "42");
  QCOMPARE(edit_->Text(), row);
  // ...deleting shortens it, and the room freed is not given back.
  edit_->setCursorPosition(3);
  QTest::keyClick(edit_, Qt::Key_Backspace);
  QCOMPARE(edit_->Text().size(), 599);
  QCOMPARE(edit_->cursorPosition(), 2);  // the cursor stays where it was
  QTest::keyClicks(edit_, "x");
  QCOMPARE(edit_->Text().size(), 599);
  // Once it is within the limit, the limit is the design one again.
  edit_->SetText("short");
  edit_->end(false);
  QTest::keyClicks(edit_, "er");
  QCOMPARE(edit_->Text(), QByteArray("shorter"));
}

void TestLineEdit::latin1RoundTrip() {
  QByteArray all;
  for (int b = 0x20; b < 0x100; ++b) all += static_cast<char>(b);
  edit_->SetText(all);
  QCOMPARE(edit_->Text(), all);
  edit_->setText(QStringLiteral("\u20AC1"));
  QCOMPARE(edit_->Text(), QByteArray("?1"));
}

QTEST_MAIN(TestLineEdit)
#include "test_line_edit.moc"
