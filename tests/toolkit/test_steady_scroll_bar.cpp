// The scroll bar of the receive views: a growing range that leaves the slider
// where it is drawn causes no repaint, while a change that moves the slider,
// resizes it or reaches an end repaints it.
#include <QApplication>
#include <QTest>

#include "toolkit/SteadyScrollBar.h"

namespace {

class PaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

}  // namespace

class TestSteadyScrollBar : public QObject {
  Q_OBJECT

 private slots:
  void repaintsOnlyWhenTheSliderMoves();
};

void TestSteadyScrollBar::repaintsOnlyWhenTheSliderMoves() {
  SteadyScrollBar bar(Qt::Vertical);
  bar.resize(16, 200);
  bar.setPageStep(30);
  bar.setRange(0, 100000);
  bar.setValue(100000);
  bar.show();
  QVERIFY(QTest::qWaitForWindowExposed(&bar));
  PaintCounter counter;
  bar.installEventFilter(&counter);
  auto settle = [] {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
  };
  settle();
  counter.paints = 0;

  // A log this long keeps the slider at its shortest, at the bottom.
  for (int rows = 100001; rows < 100050; ++rows) {
    bar.setRange(0, rows);
    bar.setValue(rows);
    settle();
  }
  QCOMPARE(counter.paints, 0);

  // Leaving the end, and the slider moving back, each repaint.
  bar.setValue(0);
  settle();
  QCOMPARE(counter.paints, 1);
  bar.setValue(50000);
  settle();
  QCOMPARE(counter.paints, 2);

  // A short range makes the slider longer.
  bar.setRange(0, 10);
  settle();
  QCOMPARE(counter.paints, 3);
}

QTEST_MAIN(TestSteadyScrollBar)
#include "test_steady_scroll_bar.moc"
