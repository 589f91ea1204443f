// The receive view as a widget: scrolling, selection, copy, keys, updates,
// fonts and what assistive technology sees.
#include <QAccessible>
#include <QClipboard>
#include <QMenu>
#include <QPaintEvent>
#include <QScreen>
#include <QScrollBar>
#include <QTest>

#include "toolkit/Fonts.h"
#include "toolkit/Latin1.h"
#include "toolkit/ReceiveView.h"

using ByteList = QList<QByteArray>;

namespace {

QByteArray Lines(int count, const QByteArray& body = "line") {
  QByteArray text;
  for (int i = 0; i < count; ++i) text += body + QByteArray::number(i) + "\r\n";
  return text;
}

// Counts the view's paints.
class CountingView : public ReceiveView {
 public:
  int paints = 0;
  QRegion painted;  // what the paints covered

 protected:
  void paintEvent(QPaintEvent* e) override {
    ++paints;
    painted += e->region();
    ReceiveView::paintEvent(e);
  }
};

// What the screen shows of the viewport, from the window's backing store.
QImage OnScreen(QAbstractScrollArea* view) {
  QWidget* vp = view->viewport();
  const QPoint at = vp->mapTo(vp->window(), QPoint(0, 0));
  return vp->screen()->grabWindow(vp->window()->winId(), at.x(), at.y(), vp->width(), vp->height()).toImage()
      .convertToFormat(QImage::Format_RGB32);
}

// The viewport painted whole, as it should look.
QImage Fresh(QAbstractScrollArea* view) { return view->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32); }

}  // namespace

class TestReceiveView : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void keepsBytesExactly();
  void wrapsAtTheRightEdge();
  void scrollsToBottom();
  void keepsTheTopTextWhenTheTopIsTrimmed();
  void keysMoveTheCaret();
  void mouseSelects();
  void selectionFollowsTrimmedText();
  void copiesSelectionToClipboard();
  void contextMenuOffersCopyAndSelectAll();
  void paintsOnceUpdatesEnd();
  void fontChangeLaysOutAgain();
  void offersTextToAssistiveTechnology();
  void clearEmptiesEverything();
  void lineBreaks_data();
  void lineBreaks();
  void paintsOnlyTheNewRows();
  void caretShowsOnlyWithFocus();

 private:
  ReceiveView* view_ = nullptr;
};

void TestReceiveView::init() {
  view_ = new ReceiveView;
  view_->setFont(ViewFont());
  view_->resize(321, 185);
  view_->show();
  QVERIFY(QTest::qWaitForWindowExposed(view_));
}

void TestReceiveView::cleanup() {
  delete view_;
  view_ = nullptr;
}

void TestReceiveView::keepsBytesExactly() {
  QByteArray all;
  for (int b = 1; b < 256; ++b) all += static_cast<char>(b);
  all += "\r\nend\r";
  view_->Append(all.left(100));
  view_->Append(all.mid(100));
  QCOMPARE(view_->Text(), all);
  QCOMPARE(view_->Length(), all.size());
  QCOMPARE(view_->LineCount(), 4);  // ends at 0x0A, at the lone 0x0D, at the CR LF, and "end\r"
}

void TestReceiveView::wrapsAtTheRightEdge() {
  const QByteArray longLine(2000, 'x');
  view_->Append(longLine);
  QVERIFY(view_->wordWrap());
  QVERIFY(view_->RowCount() > 20);
  QCOMPARE(view_->horizontalScrollBar()->maximum(), 0);
  // Every row fits the viewport.
  for (qsizetype r = 0; r + 1 < view_->RowCount(); ++r)
    QVERIFY(view_->CharacterRect(view_->Store().RowEnd(r) - 1).right() < view_->viewport()->width());
  view_->setWordWrap(false);
  QCOMPARE(view_->RowCount(), 1);
  QVERIFY(view_->horizontalScrollBar()->maximum() > 0);
  view_->setWordWrap(true);
  QVERIFY(view_->RowCount() > 20);
}

void TestReceiveView::scrollsToBottom() {
  view_->Append(Lines(500));
  QCOMPARE(view_->FirstVisibleRow(), 0);
  view_->ScrollToBottom();
  QScrollBar* v = view_->verticalScrollBar();
  QVERIFY(v->maximum() > 0);
  QCOMPARE(v->value(), v->maximum());
  // The last line is in sight, the first is not.
  const QRect viewport = view_->viewport()->rect();
  QVERIFY(viewport.contains(view_->CharacterRect(view_->Length() - 3).center()));
  QVERIFY(!viewport.contains(view_->CharacterRect(0).center()));
  // Inside an update too: the range is brought up to date first.
  view_->BeginUpdate();
  view_->Append(Lines(100, "more"));
  view_->ScrollToBottom();
  view_->EndUpdate();
  QCOMPARE(v->value(), v->maximum());
  QVERIFY(viewport.contains(view_->CharacterRect(view_->Length() - 3).center()));
}

void TestReceiveView::keepsTheTopTextWhenTheTopIsTrimmed() {
  view_->SetMaxLength(4000);
  view_->Append(Lines(300));  // about 2600 characters
  view_->verticalScrollBar()->setValue(200);
  const qsizetype top = view_->Store().RowStart(view_->FirstVisibleRow());
  const QByteArray topText = view_->Text().mid(top, 10);
  view_->Append(Lines(100, "newer"));  // drops lines from the top
  QVERIFY(view_->Length() <= 4000);
  const qsizetype newTop = view_->Store().RowStart(view_->FirstVisibleRow());
  QCOMPARE(view_->Text().mid(newTop, 10), topText);
}

void TestReceiveView::keysMoveTheCaret() {
  view_->Append(Lines(500));  // "line0\r\n" "line1\r\n" ...: rows of 5 characters and a break
  QScrollBar* v = view_->verticalScrollBar();
  view_->setFocus();
  QTest::keyClick(view_, Qt::Key_End, Qt::ControlModifier);
  QCOMPARE(view_->CursorPosition(), view_->Length());
  QCOMPARE(v->value(), v->maximum());
  QTest::keyClick(view_, Qt::Key_Home, Qt::ControlModifier);
  QCOMPARE(view_->CursorPosition(), 0);
  QCOMPARE(v->value(), 0);
  // Down keeps the column; the view scrolls only once the caret leaves it.
  QTest::keyClick(view_, Qt::Key_Right);
  QTest::keyClick(view_, Qt::Key_Right);
  QTest::keyClick(view_, Qt::Key_Down);
  QCOMPARE(view_->CursorPosition(), 7 + 2);
  QCOMPARE(v->value(), 0);
  QTest::keyClick(view_, Qt::Key_End);
  QCOMPARE(view_->CursorPosition(), 7 + 5);
  QTest::keyClick(view_, Qt::Key_Home);
  QCOMPARE(view_->CursorPosition(), 7);
  // CR LF is one step.
  QTest::keyClick(view_, Qt::Key_Left);
  QCOMPARE(view_->CursorPosition(), 5);
  QTest::keyClick(view_, Qt::Key_Right);
  QCOMPARE(view_->CursorPosition(), 7);
  QVERIFY(!view_->HasSelection());
  const int rows = view_->VisibleRows();
  for (int i = 0; i < rows; ++i) QTest::keyClick(view_, Qt::Key_Down);
  QCOMPARE(view_->Store().RowOf(view_->CursorPosition()), qsizetype{1} + rows);
  QCOMPARE(v->value(), 2);
  // PageDown turns a page and the caret keeps its place in sight.
  QTest::keyClick(view_, Qt::Key_PageDown);
  QCOMPARE(v->value(), 2 + rows - 1);
  QCOMPARE(view_->Store().RowOf(view_->CursorPosition()), qsizetype{1} + rows + rows - 1);
  QTest::keyClick(view_, Qt::Key_PageUp);
  QCOMPARE(v->value(), 2);
  QCOMPARE(view_->Store().RowOf(view_->CursorPosition()), qsizetype{1} + rows);
  // Shift extends from where the caret stood; a plain move drops the selection.
  const qsizetype from = view_->CursorPosition();
  QTest::keyClick(view_, Qt::Key_Down, Qt::ShiftModifier);
  QTest::keyClick(view_, Qt::Key_End, Qt::ShiftModifier);
  QCOMPARE(view_->SelectionStart(), from);
  QCOMPARE(view_->SelectedText(), view_->Text().mid(from, view_->CursorPosition() - from));
  QVERIFY(view_->SelectedText().endsWith("\r\nline" + QByteArray::number(rows + 2)));
  QTest::keyClick(view_, Qt::Key_Left);
  QVERIFY(!view_->HasSelection());
  QCOMPARE(view_->CursorPosition(), from);
  QTest::keyClick(view_, Qt::Key_Home, Qt::ShiftModifier | Qt::ControlModifier);
  QCOMPARE(view_->SelectedText(), view_->Text().left(from));
  QTest::keyClick(view_, Qt::Key_A, Qt::ControlModifier);
  QCOMPARE(view_->SelectedText(), view_->Text());
}

void TestReceiveView::mouseSelects() {
  view_->Append("alpha beta\r\ngamma delta\r\n");
  QWidget* vp = view_->viewport();
  const auto leftOf = [&](qsizetype pos) {
    const QRect r = view_->CharacterRect(pos);
    return QPoint(r.left() + 1, r.center().y());
  };
  // Drag from "beta" into the next line.
  QTest::mousePress(vp, Qt::LeftButton, {}, leftOf(6));
  QMouseEvent move(QEvent::MouseMove, leftOf(17), vp->mapToGlobal(leftOf(17)), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &move);
  QTest::mouseRelease(vp, Qt::LeftButton, {}, leftOf(17));
  QCOMPARE(view_->SelectedText(), QByteArray("beta\r\ngamma"));
  // Shift-click moves the end, keeping the start.
  QTest::mouseClick(vp, Qt::LeftButton, Qt::ShiftModifier, leftOf(9));
  QCOMPARE(view_->SelectedText(), QByteArray("bet"));
  // A plain click leaves no selection; a double click takes a word.
  QTest::mouseClick(vp, Qt::LeftButton, {}, leftOf(2));
  QVERIFY(!view_->HasSelection());
  QTest::mouseDClick(vp, Qt::LeftButton, {}, leftOf(14));
  QCOMPARE(view_->SelectedText(), QByteArray("gamma"));
}

void TestReceiveView::selectionFollowsTrimmedText() {
  view_->SetMaxLength(100);
  view_->Append("first line\nsecond line\nthird line\n");
  view_->SetSelection(11, 17);  // "second"
  QCOMPARE(view_->SelectedText(), QByteArray("second"));
  view_->Append(QByteArray(70, 'z'));  // drops "first line\n"
  QCOMPARE(view_->Text().left(7), QByteArray("second "));
  QCOMPARE(view_->SelectedText(), QByteArray("second"));
  view_->Append(QByteArray(60, 'y'));  // drops the selected line too
  QVERIFY(!view_->HasSelection());
}

void TestReceiveView::copiesSelectionToClipboard() {
  QByteArray text = "hex 41 0A \r\n";
  for (int b = 0x80; b < 0x100; ++b) text += static_cast<char>(b);
  view_->Append(text);
  QGuiApplication::clipboard()->clear();
  view_->Copy();  // nothing selected: the clipboard stays as it was
  QCOMPARE(QGuiApplication::clipboard()->text(), QString());
  view_->SetSelection(4, text.size());
  view_->setFocus();
  QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(ToLatin1(QGuiApplication::clipboard()->text()), text.mid(4));
  QCOMPARE(QGuiApplication::clipboard()->text().size(), text.size() - 4);
}

void TestReceiveView::contextMenuOffersCopyAndSelectAll() {
  view_->Append("some text");
  std::unique_ptr<QMenu> menu(view_->createStandardContextMenu());
  QList<QAction*> actions;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) actions.append(a);
  QCOMPARE(actions.size(), 2);
  QVERIFY(!actions[0]->isEnabled());  // Copy: nothing selected
  actions[1]->trigger();              // Select All
  QCOMPARE(view_->SelectedText(), QByteArray("some text"));
  menu.reset(view_->createStandardContextMenu());
  QAction* copy = menu->actions().first();
  QVERIFY(copy->isEnabled());
  copy->trigger();
  QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("some text"));
}

void TestReceiveView::paintsOnceUpdatesEnd() {
  CountingView view;
  view.resize(321, 185);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  QTRY_VERIFY(view.paints > 0);
  QTest::qWait(50);
  view.paints = 0;
  view.BeginUpdate();
  view.BeginUpdate();
  view.Append(Lines(50));  // the scroll bar appears: the viewport shrinks
  view.ScrollToBottom();
  QTest::qWait(50);
  view.EndUpdate();  // still inside the outer one
  QTest::qWait(50);
  QCOMPARE(view.paints, 0);
  view.EndUpdate();
  QTRY_VERIFY(view.paints > 0);
  QCOMPARE(view.verticalScrollBar()->value(), view.verticalScrollBar()->maximum());
  // Many appends before the view gets to paint are drawn together, not once each.
  view.paints = 0;
  for (int i = 0; i < 200; ++i) view.Append(Lines(1, "burst"));
  QTRY_VERIFY(view.paints > 0);
  QTest::qWait(50);
  QVERIFY2(view.paints <= 2, qPrintable(QString::number(view.paints)));
}

void TestReceiveView::fontChangeLaysOutAgain() {
  view_->Append(QByteArray(600, 'w'));
  const qsizetype rows = view_->RowCount();
  const int height = view_->RowHeight();
  view_->setFont(UiFont(QStringLiteral("Courier New"), 26));
  QVERIFY(view_->RowHeight() > height);
  QVERIFY(view_->RowCount() > rows);
  // A proportional font: rows still fit the viewport.
  view_->setFont(UiFont(QStringLiteral("Tahoma"), 13));
  for (qsizetype r = 0; r + 1 < view_->RowCount(); ++r)
    QVERIFY(view_->CharacterRect(view_->Store().RowEnd(r) - 1).right() < view_->viewport()->width());
}

void TestReceiveView::offersTextToAssistiveTechnology() {
  QByteArray text = "first\r\nsecond \xE9\xFF";
  view_->Append(text);
  QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(view_);
  QVERIFY(iface);
  QCOMPARE(iface->role(), QAccessible::EditableText);
  QVERIFY(iface->state().readOnly);
  QVERIFY(iface->state().multiLine);
  QAccessibleTextInterface* textIface = iface->textInterface();
  QVERIFY(textIface);
  QCOMPARE(textIface->characterCount(), static_cast<int>(text.size()));
  QCOMPARE(textIface->text(0, textIface->characterCount()), FromLatin1(text));
  QCOMPARE(textIface->text(7, 13), QStringLiteral("second"));
  QCOMPARE(textIface->text(7, -1), FromLatin1(text.mid(7)));
  QCOMPARE(textIface->selectionCount(), 0);
  textIface->setSelection(0, 7, 13);
  QCOMPARE(view_->SelectedText(), QByteArray("second"));
  int start = -1, end = -1;
  textIface->selection(0, &start, &end);
  QCOMPARE(start, 7);
  QCOMPARE(end, 13);
  QCOMPARE(textIface->selectionCount(), 1);
  textIface->removeSelection(0);
  QVERIFY(!view_->HasSelection());
  // Geometry both ways.
  const QRect r = textIface->characterRect(8);
  QCOMPARE(textIface->offsetAtPoint(r.center()), 8);
}

void TestReceiveView::clearEmptiesEverything() {
  view_->Append(Lines(300));
  view_->ScrollToBottom();
  view_->SelectAll();
  view_->Clear();
  QCOMPARE(view_->Length(), 0);
  QCOMPARE(view_->LineCount(), 0);
  QCOMPARE(view_->Text(), QByteArray());
  QVERIFY(!view_->HasSelection());
  QCOMPARE(view_->verticalScrollBar()->maximum(), 0);
  view_->Append("again");
  QCOMPARE(view_->Text(), QByteArray("again"));
}

// A lone CR, a lone LF and CR LF each end one line: for the rows, the line
// count, a copy of a line taken with the keys, and the lines assistive
// technology reads.
void TestReceiveView::lineBreaks_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<ByteList>("lines");  // each with its break, as received
  QTest::newRow("lone CR") << QByteArray("READY\rOK\rERROR 12\r") << ByteList{"READY\r", "OK\r", "ERROR 12\r"};
  QTest::newRow("lone LF") << QByteArray("one\ntwo\n") << ByteList{"one\n", "two\n"};
  QTest::newRow("CR LF") << QByteArray("one\r\ntwo\r\nend") << ByteList{"one\r\n", "two\r\n", "end"};
  QTest::newRow("mixed") << QByteArray("a\rb\nc\r\n\r\rd") << ByteList{"a\r", "b\n", "c\r\n", "\r", "\r", "d"};
}

void TestReceiveView::lineBreaks() {
  QFETCH(QByteArray, text);
  QFETCH(ByteList, lines);
  // In two appends, so that a CR and its LF may come apart.
  view_->Append(text.left(text.size() / 2 + 1));
  view_->Append(text.mid(text.size() / 2 + 1));
  QCOMPARE(view_->Text(), text);
  QCOMPARE(view_->LineCount(), lines.size());
  const bool endsInBreak = text.endsWith('\r') || text.endsWith('\n');
  QCOMPARE(view_->RowCount(), lines.size() + (endsInBreak ? 1 : 0));
  QAccessibleTextInterface* acc = QAccessible::queryAccessibleInterface(view_)->textInterface();
  view_->setFocus();
  QTest::keyClick(view_, Qt::Key_Home, Qt::ControlModifier);
  qsizetype start = 0;
  for (qsizetype i = 0; i < lines.size(); ++i) {
    const QByteArray& line = lines[i];
    const qsizetype end = start + line.size();
    QByteArray bare = line;
    while (bare.endsWith('\n') || bare.endsWith('\r')) bare.chop(1);
    QCOMPARE(view_->Store().Mid(view_->Store().RowStart(i), view_->Store().RowEnd(i)), bare);
    // The keys take the line with its break; the copy is the bytes themselves.
    QTest::keyClick(view_, Qt::Key_Down, Qt::ShiftModifier);
    if (i + 1 == lines.size() && !endsInBreak) QTest::keyClick(view_, Qt::Key_End, Qt::ShiftModifier);
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(view_, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(ToLatin1(QGuiApplication::clipboard()->text()), line);
    QTest::keyClick(view_, Qt::Key_Right);
    int s = -1, e = -1;
    for (qsizetype at : {start, end - 1}) {
      QCOMPARE(acc->textAtOffset(static_cast<int>(at), QAccessible::LineBoundary, &s, &e), FromLatin1(line));
      QCOMPARE(s, static_cast<int>(start));
      QCOMPARE(e, static_cast<int>(end));
    }
    if (i + 1 < lines.size()) {
      QCOMPARE(acc->textAfterOffset(static_cast<int>(start), QAccessible::LineBoundary, &s, &e), FromLatin1(lines[i + 1]));
      QCOMPARE(acc->textBeforeOffset(static_cast<int>(end), QAccessible::ParagraphBoundary, &s, &e), FromLatin1(line));
      QCOMPARE(s, static_cast<int>(start));
    }
    start = end;
  }
  int s = -1, e = -1;
  QCOMPARE(acc->textBeforeOffset(0, QAccessible::LineBoundary, &s, &e), QString());
  QCOMPARE(s, -1);
  if (!endsInBreak) {
    QCOMPARE(acc->textAfterOffset(static_cast<int>(text.size()) - 1, QAccessible::LineBoundary, &s, &e), QString());
    QCOMPARE(s, -1);
  }
}

// At the bottom, a block moves the rows shown up by blitting and only the
// new rows are painted; what the screen shows is what a full paint gives.
void TestReceiveView::paintsOnlyTheNewRows() {
  CountingView view;
  view.setFont(ViewFont());
  view.resize(321, 185);
  view.show();
  QVERIFY(QTest::qWaitForWindowExposed(&view));
  view.Append(Lines(100));
  view.ScrollToBottom();
  QTest::qWait(40);
  const int rowHeight = view.RowHeight();
  for (int block = 0; block < 12; ++block) {
    view.painted = QRegion();
    view.BeginUpdate();
    view.Append(Lines(1 + block % 3, "new line " + QByteArray::number(block) + " "));
    view.ScrollToBottom();
    view.EndUpdate();
    QTRY_VERIFY(!view.painted.isEmpty());
    QTest::qWait(20);
    // The rows that came in, and the one before them that may have grown.
    QVERIFY2(view.painted.boundingRect().height() <= (2 + block % 3 + 1) * rowHeight,
             qPrintable(QStringLiteral("block %1: painted %2 px of %3").arg(block).arg(view.painted.boundingRect().height())
                            .arg(view.viewport()->height())));
    QCOMPARE(OnScreen(&view), Fresh(&view));
  }
  // A long line that wraps into the last row, trimmed top, selection: still right.
  view.SetMaxLength(3000);
  for (int block = 0; block < 8; ++block) {
    view.BeginUpdate();
    view.Append(QByteArray(37 + block * 11, 'a' + block) + (block % 2 ? "\r" : " "));
    view.ScrollToBottom();
    view.EndUpdate();
    QTest::qWait(25);
    QCOMPARE(OnScreen(&view), Fresh(&view));
  }
  view.SetSelection(view.Length() - 30, view.Length() - 3);
  QTest::qWait(25);
  QCOMPARE(OnScreen(&view), Fresh(&view));
}

void TestReceiveView::caretShowsOnlyWithFocus() {
  view_->Append("abc\rdef\r\nghi");
  QWidget other;
  other.show();
  QApplication::setActiveWindow(view_);
  view_->setFocus();
  QTRY_VERIFY(view_->hasFocus());
  QTest::keyClick(view_, Qt::Key_Down);  // the caret to the start of "def", drawn at once
  const QRect caret = view_->CaretRect();
  QCOMPARE(caret.topLeft(), view_->CharacterRect(4).topLeft());
  QImage withFocus = Fresh(view_);
  auto dark = [&](const QImage& image) {
    int n = 0;
    for (int y = caret.top(); y <= caret.bottom(); ++y)
      if (qGray(image.pixel(caret.left(), y)) < 128) ++n;
    return n;
  };
  QVERIFY(dark(withFocus) >= caret.height() - 1);
  other.activateWindow();
  QApplication::setActiveWindow(&other);
  other.setFocus();
  QTRY_VERIFY(!view_->hasFocus());
  QCOMPARE(dark(Fresh(view_)), 0);
}

QTEST_MAIN(TestReceiveView)
#include "test_receive_view.moc"
