#include <QTest>
#include <QtWidgets>

#include "app/About.h"
#include "toolkit/JpegPicture.h"
#include "windows/LogoProbes.h"
#include "windows/ModalWatchdog.h"

namespace {
const QColor Yellow(255, 255, 0);
const QColor Purple(128, 0, 128);

QImage LogoFromFile() {
  QFile file(QStringLiteral(LOGO_FILE));
  return file.open(QIODevice::ReadOnly) ? DecodeJpeg(file.readAll()) : QImage();
}

bool Near(QColor a, QColor b, int tolerance) {
  return qAbs(a.red() - b.red()) <= tolerance && qAbs(a.green() - b.green()) <= tolerance &&
         qAbs(a.blue() - b.blue()) <= tolerance;
}
}  // namespace

class TestAboutWindow : public QObject {
  Q_OBJECT
 private slots:
  void layout();
  void infoLinesAreYellowOnPurple();
  void logoDrawnAtItsOwnSizeTopLeft();
  void eachUseShowsAFreshWindow();
  void escDoesNotClose();
};

void TestAboutWindow::layout() {
  TFormAbout window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(window.objectName(), QStringLiteral("FormAbout"));
  QCOMPARE(window.windowTitle(), QStringLiteral("Varnolt About "));
  QCOMPARE(window.size(), QSize(267, 237));
  QCOMPARE(window.minimumSize(), window.maximumSize());
  QCOMPARE(window.pos(), QPoint(336, 211));
  QCOMPARE(window.font().pixelSize(), 11);
  QVERIFY(window.findChildren<QAbstractButton*>().isEmpty());
  QCOMPARE(window.Image1->geometry(), QRect(48, 8, 169, 169));
  QCOMPARE(window.Label1->pos(), QPoint(48, 184));
  QCOMPARE(window.Label2->pos(), QPoint(48, 208));
  QVERIFY(window.Label1->text().contains(QStringLiteral(VARNOLT_VERSION)));
  QVERIFY(!window.Label2->text().isEmpty());
  for (QLabel* label : {window.Label1, window.Label2}) {
    QCOMPARE(label->font().pixelSize(), 16);
    QCOMPARE(label->size(), label->sizeHint());
    QVERIFY(window.rect().contains(label->geometry()));
  }
}

void TestAboutWindow::infoLinesAreYellowOnPurple() {
  TFormAbout window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  for (QLabel* label : {window.Label1, window.Label2}) {
    QCOMPARE(label->palette().color(QPalette::WindowText), Yellow);
    QCOMPARE(label->palette().color(QPalette::Window), Purple);
    QVERIFY(label->autoFillBackground());
    // As drawn: a purple corner and some yellow text.
    const QImage drawn = label->grab().toImage();
    QCOMPARE(drawn.pixelColor(0, 0), Purple);
    bool yellowText = false;
    for (int y = 0; y < drawn.height() && !yellowText; ++y)
      for (int x = 0; x < drawn.width() && !yellowText; ++x) yellowText = Near(drawn.pixelColor(x, y), Yellow, 40);
    QVERIFY(yellowText);
  }
}

void TestAboutWindow::logoDrawnAtItsOwnSizeTopLeft() {
  const QImage logo = LogoFromFile();
  QCOMPARE(logo.size(), QSize(LogoSize, LogoSize));
  TFormAbout window;
  window.show();
  QVERIFY(QTest::qWaitForWindowExposed(&window));
  QCOMPARE(window.Image1->pixmap().size(), QSize(LogoSize, LogoSize));
  // The window as drawn holds the logo pixel for pixel at the image's corner.
  const QImage drawn = window.grab().toImage();
  const QPoint corner = window.Image1->pos();
  const QImage placed = drawn.copy(QRect(corner, logo.size())).convertToFormat(QImage::Format_Grayscale8);
  QCOMPARE(placed, logo);
  // Beyond the logo the image shows the window's face.
  const QColor face = window.palette().color(QPalette::Window);
  QCOMPARE(drawn.pixelColor(corner + QPoint(167, 167)), face);
  QCOMPARE(drawn.pixelColor(corner + QPoint(167, 0)), face);
}

void TestAboutWindow::eachUseShowsAFreshWindow() {
  QPointer<TFormAbout> earlier;
  for (int use = 0; use < 2; ++use) {
    ModalWatchdog watchdog;
    QPointer<TFormAbout> shown;
    bool modal = false;
    QPoint position;
    QTimer::singleShot(0, [&] {
      shown = FormAbout;
      if (!shown) return;
      modal = shown->isVisible() && shown->isModal() && !shown->parentWidget();
      position = shown->pos();
      QCloseEvent closeBox;
      QApplication::sendEvent(shown->windowHandle(), &closeBox);
    });
    RunAboutWindow();
    QVERIFY(!watchdog.fired());
    QVERIFY(modal);
    QCOMPARE(position, QPoint(336, 211));
    QVERIFY(!FormAbout);
    QVERIFY(shown.isNull());
    QVERIFY(earlier.isNull());
    for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<TFormAbout*>(w));
    earlier = shown;
  }
}

// The window has no buttons: only its close box or system menu closes it.
void TestAboutWindow::escDoesNotClose() {
  ModalWatchdog watchdog;
  bool stillShown = false;
  QTimer::singleShot(0, [&] {
    TFormAbout* shown = FormAbout;
    if (!shown) return;
    QTest::keyClick(shown, Qt::Key_Escape);
    QCoreApplication::processEvents();
    stillShown = shown->isVisible() && FormAbout == shown;
    shown->close();
  });
  RunAboutWindow();
  QVERIFY(!watchdog.fired());
  QVERIFY(stillShown);
}

QTEST_MAIN(TestAboutWindow)
#include "test_about_window.moc"
