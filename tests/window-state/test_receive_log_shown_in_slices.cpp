// A large display block, as the start-up load of a whole log hands over,
// goes into the receive views in slices with the queued messages run
// between them: the views end as one append of the whole block leaves them,
// and a "Clear" that runs between two slices counts as coming after the
// display step.
#include <QPushButton>
#include <QTest>
#include <QTimer>


#include "ReceiveViewsText.h"
#include "support/MainWindowFixture.h"
#include "toolkit/ReceiveView.h"
#include "support/LogContents.h"

namespace {

// Views smaller than the program's, so that a log of 700 KiB is several slices
// and its dump is trimmed from the top, as a full log is in the program.
constexpr qsizetype kViewMax = 800 * 1024;
constexpr qsizetype kLogSize = 700 * 1024;

// What one append of each block in turn leaves in a view of that maximum.
QByteArray OneAppendEach(const QList<QByteArray>& blocks, qsizetype max) {
  ReceiveView view;
  view.SetMaxLength(max);
  for (const QByteArray& block : blocks) view.Append(block);
  return view.Text();
}

TFormMain& StartWithSmallViews(MainWindowFixture& fixture) {
  TFormMain& window = fixture.Construct();
  window.RichEditRNum->SetMaxLength(kViewMax);
  window.RichEditRText->SetMaxLength(kViewMax);
  return fixture.ShowAndWaitForActivation();
}

}  // namespace

class TestReceiveLogShownInSlices : public QObject {
  Q_OBJECT
 private slots:
  void viewsEndAsOneAppendLeavesThem_data();
  void viewsEndAsOneAppendLeavesThem();
  void clearBetweenSlicesComesAfterTheDisplayStep();
};

void TestReceiveLogShownInSlices::viewsEndAsOneAppendLeavesThem_data() {
  QTest::addColumn<QString>("kind");
  for (const char* kind : LogContentKinds) QTest::newRow(kind) << QString(kind);
}

void TestReceiveLogShownInSlices::viewsEndAsOneAppendLeavesThem() {
  QFETCH(QString, kind);
  MainWindowFixture fixture;
  const QByteArray log = LogContent(kind.toStdString(), kLogSize, 1);
  fixture.folder.write("Receive.tmp", log);
  TFormMain& window = StartWithSmallViews(fixture);
  QVERIFY(QTest::qWaitFor([&] { return window.EditRLine->Text() == QByteArray::number(log.count('\n')); }, 20000));
  QCOMPARE(window.RichEditRNum->Text(), OneAppendEach({ExpectedHexView(log)}, kViewMax));
  QCOMPARE(window.RichEditRText->Text(), OneAppendEach({ExpectedTextView(log)}, kViewMax));

  // A further large block behind what the views hold.
  const QByteArray more = LogContent(kind.toStdString(), kLogSize / 2, 2);
  window.ShowReceived(static_cast<std::uint32_t>(more.size()), reinterpret_cast<const std::uint8_t*>(more.constData()));
  QCOMPARE(window.RichEditRNum->Text(), OneAppendEach({ExpectedHexView(log), ExpectedHexView(more)}, kViewMax));
  QCOMPARE(window.RichEditRText->Text(), OneAppendEach({ExpectedTextView(log), ExpectedTextView(more)}, kViewMax));
  QCOMPARE(window.EditRLine->Text(), QByteArray::number(log.count('\n') + more.count('\n')));
}

void TestReceiveLogShownInSlices::clearBetweenSlicesComesAfterTheDisplayStep() {
  MainWindowFixture fixture;
  const QByteArray log = LogContent("lines80", kLogSize, 3);
  fixture.folder.write("Receive.tmp", log);
  TFormMain& window = fixture.Construct();
  window.RichEditRNum->SetMaxLength(kViewMax);
  window.RichEditRText->SetMaxLength(kViewMax);
  // The user clicks "Clear" as soon as the dump view shows part of the log:
  // the formatting is over then, and the views are being filled.
  QString lineFieldAtClick;
  QTimer watcher;
  QObject::connect(&watcher, &QTimer::timeout, [&] {
    if (!lineFieldAtClick.isNull() || window.RichEditRNum->Length() == 0) return;
    lineFieldAtClick = QString::fromLatin1(window.EditRLine->Text());
    window.ButtonClear->click();
  });
  watcher.start(0);
  fixture.ShowAndWaitForActivation();
  QVERIFY(QTest::qWaitFor([&] { return !lineFieldAtClick.isNull(); }, 20000));
  QCOMPARE(lineFieldAtClick, QString("0"));  // the display step had not yet written its counters
  QTest::qWait(50);
  QCOMPARE(window.RichEditRNum->Text(), QByteArray());
  QCOMPARE(window.RichEditRText->Text(), QByteArray());
  QCOMPARE(window.EditRLine->Text(), QByteArray("0"));
  QCOMPARE(window.ReceivedLines, 0);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray());

  // The poll goes on afterwards: a reply is logged and shown alone.
  QVERIFY(ReceiveOverTcp(window, "after\n"));
  QCOMPARE(window.RichEditRText->Text(), QByteArray("after\n"));
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("after\n"));
}

QTEST_MAIN(TestReceiveLogShownInSlices)
#include "test_receive_log_shown_in_slices.moc"
