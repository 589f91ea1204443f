// The main window's controls at their layout sizes draw whole: every radio
// button has room for its indicator and text inside its group's frame; the
// status bar's panels stand side by side from the bar's left edge; every
// control of a group lies inside the group's frame, below its caption, and
// no control lies on a caption's letters.
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include <optional>

#include "support/MainWindowFixture.h"
#include "toolkit/RadioGroup.h"
#include "toolkit/StatusBar.h"

namespace {

QStyleOptionGroupBox GroupOption(const QGroupBox& group) {
  QStyleOptionGroupBox option;
  option.initFrom(&group);
  option.text = group.title();
  option.lineWidth = 1;
  option.textAlignment = group.alignment();
  option.subControls = QStyle::SC_GroupBoxFrame | (group.title().isEmpty() ? QStyle::SC_None : QStyle::SC_GroupBoxLabel);
  return option;
}

QRect GroupPart(const QGroupBox& group, QStyle::SubControl part) {
  const QStyleOptionGroupBox option = GroupOption(group);
  return group.style()->subControlRect(QStyle::CC_GroupBox, &option, part, &group);
}

QString Where(const QWidget* w) {
  const QRect r = w->geometry();
  return QStringLiteral("%1 at %2,%3 %4x%5").arg(w->objectName()).arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// The widget's rectangle in the coordinates of `in`.
QRect RectIn(const QWidget* w, const QWidget* in) { return QRect(w->mapTo(in, QPoint(0, 0)), w->size()); }

}  // namespace

class TestMainControlsWhole : public QObject {
  Q_OBJECT
 private slots:
  void init() { window_ = &fixture_.emplace().Start(); }
  void cleanup() { fixture_.reset(); }
  void radioButtonsHaveRoomForIndicatorAndText();
  void statusPanelsStandSideBySide();
  void captionsAreClearAndFramesPassNoControl();

 private:
  std::optional<MainWindowFixture> fixture_;
  TFormMain* window_ = nullptr;
};

void TestMainControlsWhole::radioButtonsHaveRoomForIndicatorAndText() {
  const auto groups = window_->findChildren<RadioGroup*>();
  QCOMPARE(groups.size(), 5);  // Send, the twelve buffers, Parallel, Hex, RS232 Switch
  for (const RadioGroup* group : groups) {
    const QRect contents = GroupPart(*group, QStyle::SC_GroupBoxContents);
    QVERIFY2(group->rect().contains(contents), qPrintable(Where(group)));
    for (int i = 0; i < group->count(); ++i) {
      const QRadioButton* button = group->button(i);
      const QString what = Where(group) + ": " + Where(button);
      QVERIFY2(contents.contains(button->geometry()), qPrintable(what + " leaves the group's frame"));
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = button->text();
      const QRect indicator = button->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &option, button);
      QVERIFY2(button->rect().contains(indicator),
               qPrintable(what + QStringLiteral(": indicator %1x%2 cut").arg(indicator.width()).arg(indicator.height())));
      const QRect text = button->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, button);
      QVERIFY2(text.height() >= button->fontMetrics().height() &&
                   text.width() >= button->fontMetrics().horizontalAdvance(button->text()),
               qPrintable(what + ": text cut"));
    }
  }
}

void TestMainControlsWhole::statusPanelsStandSideBySide() {
  StatusBar* bar = window_->StatusBar1;
  QCOMPARE(bar->height(), 19);
  QCOMPARE(bar->mapTo(window_, QPoint(0, 0)).x(), 0);
  for (int i = 0; i < StatusBar::kPanelCount; ++i) {
    const QLabel* panel = bar->findChild<QLabel*>(QStringLiteral("panel%1").arg(i));
    QVERIFY(panel);
    QVERIFY(panel->isVisible());
    QCOMPARE(panel->geometry().left(), 200 * i);
    QCOMPARE(panel->width(), 200);
    QVERIFY2(bar->rect().contains(panel->geometry()), qPrintable(Where(panel)));
    QVERIFY2(panel->contentsRect().height() >= panel->fontMetrics().height(), qPrintable(Where(panel)));
  }
}

void TestMainControlsWhole::captionsAreClearAndFramesPassNoControl() {
  const QWidget* client = window_->centralWidget();
  const auto groups = window_->findChildren<QGroupBox*>();
  const auto widgets = client->findChildren<QWidget*>();
  int captions = 0;
  for (const QGroupBox* group : groups) {
    // Every control of the group lies inside its frame and under its caption.
    const QRect contents = GroupPart(*group, QStyle::SC_GroupBoxContents);
    for (const QWidget* child : group->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!child->isVisible()) continue;
      QVERIFY2(contents.contains(child->geometry()),
               qPrintable(Where(group) + ": " + Where(child) + QStringLiteral(" is not inside the frame's contents %1,%2 %3x%4")
                                                    .arg(contents.x()).arg(contents.y()).arg(contents.width()).arg(contents.height())));
    }
    if (group->title().isEmpty()) continue;
    ++captions;
    const QRect caption = GroupPart(*group, QStyle::SC_GroupBoxLabel);
    QVERIFY2(group->rect().contains(caption), qPrintable(Where(group)));
    QVERIFY2(caption.width() >= group->fontMetrics().horizontalAdvance(group->title()), qPrintable(Where(group)));
    // Nothing else in the window lies on the caption's letters; a group that
    // holds this one in its area (the Receive group behind the RS232 switch)
    // is only its background.
    const QFontMetrics metrics = group->fontMetrics();
    const QRect ink = metrics.tightBoundingRect(group->title());
    const int baseline = caption.top() + (caption.height() - metrics.height()) / 2 + metrics.ascent();
    const QRect letters(caption.left(), baseline + ink.top(), caption.width(), ink.height());
    const QRect onClient(group->mapTo(client, letters.topLeft()), letters.size());
    const QRect groupOnClient = RectIn(group, client);
    for (const QWidget* other : widgets) {
      if (other == group || !other->isVisible() || other->isAncestorOf(group)) continue;
      const QRect otherOnClient = RectIn(other, client);
      if (otherOnClient.contains(groupOnClient)) continue;
      QVERIFY2(!otherOnClient.intersects(onClient),
               qPrintable(QStringLiteral("caption \"%1\" of %2 lies under %3").arg(group->title(), Where(group), Where(other))));
    }
  }
  QCOMPARE(captions, 6);  // Transmit, Receive, Status, Parallel, Hex, RS232 Switch
}

QTEST_MAIN(TestMainControlsWhole)
#include "test_main_controls_whole.moc"
