// Lamps, the status bar, the Latin-1 crossing and the font stand-ins.
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QTest>

#include "toolkit/Colors.h"
#include "toolkit/Fonts.h"
#include "toolkit/Latin1.h"
#include "toolkit/Shape.h"
#include "toolkit/StatusBar.h"

class TestSmallControls : public QObject {
  Q_OBJECT

 private slots:
  void lampPaintsItsColour();
  void statusBarHasThreePanels();
  void latin1BothWays();
  void fontsFallBackToMetricTwins_data();
  void fontsFallBackToMetricTwins();
};

void TestSmallControls::lampPaintsItsColour() {
  Shape lamp;
  QCOMPARE(lamp.size(), QSize(20, 20));
  QCOMPARE(lamp.brushColor(), clLime);
  // The colour is read back by property name through Qt's meta-object system, so renaming the
  // property fails this test even if the setter still works.
  lamp.setBrushColor(clRed);
  QCOMPARE(lamp.property("brushColor").value<QColor>(), clRed);
  // grab() renders the widget into a pixmap without the lamp being shown.
  const QImage image = lamp.grab().toImage();
  QCOMPARE(image.pixelColor(10, 10), clRed);       // filled
  QVERIFY(image.pixelColor(0, 0) != clRed);        // a circle, not a square
  QVERIFY(image.pixelColor(10, 0).lightness() < 200);  // outlined
}

void TestSmallControls::statusBarHasThreePanels() {
  StatusBar bar;
  bar.resize(792, 19);
  bar.show();
  QVERIFY(QTest::qWaitForWindowExposed(&bar));
  // Panel 1 is set before panel 0, so the order of calls must not matter, and index 3 lies past
  // the last panel and has to be dropped.
  bar.SetPanelText(1, QStringLiteral("COM1 9600 8 N 1"));
  bar.SetPanelText(0, QStringLiteral("Transmit data..."));
  bar.SetPanelText(3, QStringLiteral("ignored"));
  QCOMPARE(bar.PanelText(0), QStringLiteral("Transmit data..."));
  QCOMPARE(bar.PanelText(1), QStringLiteral("COM1 9600 8 N 1"));
  // Panel 2 was never set and -1 is no panel; both read back as an empty string.
  QCOMPARE(bar.PanelText(2), QString());
  QCOMPARE(bar.PanelText(-1), QString());
  // The search covers all descendants, so any further QLabel inside the bar breaks the count.
  const auto panels = bar.findChildren<QLabel*>();
  QCOMPARE(panels.size(), 3);
  // Left to right from the bar's left edge, each against the one before.
  for (int i = 0; i < 3; ++i) {
    // The labels are found by object name, panel0 to panel2, which must therefore be kept. Their
    // left edges are 0, 200 and 400.
    auto* panel = bar.findChild<QLabel*>(QStringLiteral("panel%1").arg(i));
    QVERIFY(panel);
    QCOMPARE(panel->width(), 200);
    QCOMPARE(panel->x(), 200 * i);
  }
}

void TestSmallControls::latin1BothWays() {
  QByteArray all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  const QString text = FromLatin1(all);
  QCOMPARE(text.size(), 256);
  for (int b = 0; b < 256; ++b) QCOMPARE(text.at(b).unicode(), char16_t(b));
  QCOMPARE(ToLatin1(text), all);
  // U+0100 and U+20AC are one UTF-16 unit each and U+1F600 is a surrogate pair, which gives 1 + 1
  // + 2 = 4 question marks: the replacement works per unit, not per character.
  QCOMPARE(ToLatin1(QStringLiteral("a\u0100\u20AC\U0001F600b")), QByteArray("a?\?\?\?b"));
}

void TestSmallControls::fontsFallBackToMetricTwins_data() {
  QTest::addColumn<QString>("design");
  QTest::addColumn<QString>("family");
  QTest::newRow("Courier New") << "Courier New" << "Liberation Mono";
  QTest::newRow("Tahoma") << "Tahoma" << "Liberation Sans";
  QTest::newRow("MS Sans Serif") << "MS Sans Serif" << "Liberation Sans";
  QTest::newRow("installed family stays") << "Liberation Serif" << "Liberation Serif";
}

void TestSmallControls::fontsFallBackToMetricTwins() {
  QFETCH(QString, design);
  QFETCH(QString, family);
  // A fallback shows only where the design family is absent. The last row expects its own name
  // back, so it runs although that family is installed.
  if (QFontDatabase::hasFamily(design) && design != family) QSKIP("the design family is installed here");
  QCOMPARE(ResolveFamily(design), family);
  const QFont font = UiFont(design, 13);
  QCOMPARE(font.pixelSize(), 13);
  // QFontInfo reports the family that was really matched, while QFont would just repeat the
  // requested name.
  QCOMPARE(QFontInfo(font).family(), family);
}

QTEST_MAIN(TestSmallControls)
#include "test_small_controls.moc"
