// "&Font Setup" through the dialog seam, and "&About" from the main window.
#include <QTest>
#include <QtWidgets>

#include "app/About.h"
#include "support/MainWindowFixture.h"
#include "toolkit/Colors.h"
#include "toolkit/Fonts.h"
#include "windows/ModalWatchdog.h"

namespace {

// Triggers the main window's "&Font Setup" and "&About" actions and checks what the window shows
// afterwards. Fonts are compared as Look values, which LookOf reads from a view or a FontChoice
// and LookText prints when a comparison fails. The fixture stands in for the font dialog: a choice
// pushed to its fonts list before the trigger is the answer, and its fontDialogs list tells what
// each opening started on. The About window is a real modal one, so that test looks at it from a
// timer that fires while the action is still running.
QList<QWidget*> Views(TFormMain& w) { return {w.RichEditTText, w.RichEditRNum, w.RichEditRText}; }

// What a view shows of a font choice.
struct Look {
  QString family;
  // QFont reports -1 here for a font whose size was set in points.
  int pixelSize;
  bool bold;
  bool italic;
  bool underline;
  bool strikeOut;
  QColor color;
  // Compares member by member, so a new field takes part at once, but both LookOf functions and
  // LookText must be extended by hand.
  bool operator==(const Look&) const = default;
};

// The values fill Look by position. The four flags are all bool, so swapping two of them would
// still compile.
Look LookOf(const QWidget* view) {
  const QFont f = view->font();
  return {f.family(), f.pixelSize(), f.bold(), f.italic(), f.underline(), f.strikeOut(),
          view->palette().color(QPalette::Text)};
}

Look LookOf(const FontChoice& c) {
  const QFont& f = c.font;
  return {f.family(), f.pixelSize(), f.bold(), f.italic(), f.underline(), f.strikeOut(), c.color};
}

// For example, an italic, underlined, struck-out blue font of 9 pixels reads "Liberation Serif 9px
// italic underline strike-out #0000ff".
char* LookText(const Look& l) {
  return QTest::toString(QStringLiteral("%1 %2px%3%4%5%6 %7")
                             .arg(l.family)
                             .arg(l.pixelSize)
                             .arg(l.bold ? " bold" : "", l.italic ? " italic" : "", l.underline ? " underline" : "",
                                  l.strikeOut ? " strike-out" : "", l.color.name()));
}

FontChoice Choice(const QString& family, int pixelSize, bool bold, bool italic, bool underline, bool strikeOut,
                  const QColor& color) {
  // The font carries the name that ResolveFamily returns, and the looks are compared by that name,
  // not by the one in the data row.
  QFont font(ResolveFamily(family));
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  font.setItalic(italic);
  font.setUnderline(underline);
  font.setStrikeOut(strikeOut);
  return {font, color};
}

}  // namespace

namespace QTest {
// Must be declared before the first QCOMPARE of two looks, which would otherwise instantiate the
// general template.
template <>
char* toString(const Look& look) {
  return LookText(look);
}
}  // namespace QTest

// Lets a FontChoice travel through QVariant, which addColumn and QFETCH need.
Q_DECLARE_METATYPE(FontChoice)

class TestFontAbout : public QObject {
  Q_OBJECT
 private slots:
  void cancelledFontDialogChangesNothing();
  void chosenFontGoesToAllThreeViews_data();
  void chosenFontGoesToAllThreeViews();
  void chosenFontIsGivenAgainAtActivation();
  void aboutShowsAFreshWindowEachTime();
};

void TestFontAbout::cancelledFontDialogChangesNothing() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  const Look before = LookOf(window.RichEditTText);
  QCOMPARE(before, LookOf(FontChoice{ViewFont(), clWindowText}));

  window.FontSetup1->trigger();  // no answer queued: cancelled
  QCOMPARE(fixture.dialogs.fontDialogs.size(), 1);
  QCOMPARE(LookOf(fixture.dialogs.fontDialogs[0]), before);  // opened on the layout's font
  for (QWidget* view : Views(window)) QCOMPARE(LookOf(view), before);
  QCOMPARE(LookOf(window.FontDialog1), before);
}

void TestFontAbout::chosenFontGoesToAllThreeViews_data() {
  QTest::addColumn<FontChoice>("choice");
  QTest::newRow("bold red, larger") << Choice("DejaVu Sans", 20, true, false, false, false, clRed);
  QTest::newRow("italic, underlined, struck out, blue, smaller")
      << Choice("Liberation Serif", 9, false, true, true, true, QColor(0, 0, 255));
}

void TestFontAbout::chosenFontGoesToAllThreeViews() {
  QFETCH(FontChoice, choice);
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();

  fixture.dialogs.fonts.push_back(choice);
  window.FontSetup1->trigger();
  for (QWidget* view : Views(window)) QCOMPARE(LookOf(view), LookOf(choice));

  // The dialog opens on the font chosen last.
  window.FontSetup1->trigger();
  QCOMPARE(fixture.dialogs.fontDialogs.size(), 2);
  QCOMPARE(LookOf(fixture.dialogs.fontDialogs[1]), LookOf(choice));
  for (QWidget* view : Views(window)) QCOMPARE(LookOf(view), LookOf(choice));
}

void TestFontAbout::chosenFontIsGivenAgainAtActivation() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  const FontChoice choice = Choice("DejaVu Sans", 20, true, false, false, false, clRed);
  fixture.dialogs.fonts.push_back(choice);
  window.FontSetup1->trigger();

  // Something else gives the views another font; the next activation gives
  // the chosen one back.
  for (QWidget* view : Views(window)) ApplyFontChoice(*view, FontChoice{ViewFont(), clBlack});
  // Calls the handler directly, so this half of the test does not depend on the window system's
  // focus.
  window.FormActivate(&window);
  for (QWidget* view : Views(window)) QCOMPARE(LookOf(view), LookOf(choice));

  // A real activation: another window takes the focus, then the main window
  // gets it back.
  for (QWidget* view : Views(window)) ApplyFontChoice(*view, FontChoice{ViewFont(), clBlack});
  QWidget other;
  other.show();
  other.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&other));
  window.activateWindow();
  QVERIFY(QTest::qWaitForWindowActive(&window));
  for (QWidget* view : Views(window)) QCOMPARE(LookOf(view), LookOf(choice));
}

void TestFontAbout::aboutShowsAFreshWindowEachTime() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();
  ModalWatchdog watchdog;
  QList<QPoint> places;
  QList<bool> modal;
  int destroyed = 0;
  for (int use = 0; use < 2; ++use) {
    // trigger() returns only after the window has closed, so the look at it must be queued first.
    QTimer::singleShot(20, [&] {
      QVERIFY(FormAbout != nullptr);
      QObject::connect(FormAbout, &QObject::destroyed, [&] { ++destroyed; });
      places.append(FormAbout->pos());
      modal.append(QApplication::activeModalWidget() == FormAbout);
      FormAbout->close();
    });
    window.About1->trigger();
    QVERIFY(FormAbout == nullptr);
    QCOMPARE(destroyed, use + 1);  // gone as soon as its modal display ends
  }
  QVERIFY(!watchdog.fired());
  QCOMPARE(places, (QList<QPoint>{QPoint(336, 211), QPoint(336, 211)}));
  QCOMPARE(modal, (QList<bool>{true, true}));
  // Finds a window left alive even though FormAbout was already reset.
  for (QWidget* w : QApplication::topLevelWidgets()) QVERIFY(!qobject_cast<TFormAbout*>(w));
}

QTEST_MAIN(TestFontAbout)
#include "test_font_about.moc"
