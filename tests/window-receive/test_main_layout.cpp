// The main window's layout as constructed in an empty folder: every component
// by its name, its kind, its group, its captions and starting state; the
// labels' fields; the menu; the fixed frame; the radio groups' click rule;
// and the text controls' typing, pasting and wrapping.
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include "support/MainWindowFixture.h"

using Properties = QVariantMap;
Q_DECLARE_METATYPE(Properties)

class TestMainLayout : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void component_data();
  void component();
  void labelsNameTheirFields_data();
  void labelsNameTheirFields();
  void menu();
  void frameIsFixedAndMinimisable();
  void radioGroupClicksFromCode_data();
  void radioGroupClicksFromCode();
  void radioGroupUserClicks();
  void tabInTransmitViewIsText();
  void editLimitsHoldForTypingAndPasting_data();
  void editLimitsHoldForTypingAndPasting();
  void receiveViewsWrapTransmitViewScrolls();

 private:
  std::unique_ptr<MainWindowFixture> fixture_;
  TFormMain* window_ = nullptr;
};

void TestMainLayout::init() {
  fixture_ = std::make_unique<MainWindowFixture>();
  window_ = &fixture_->Start();
}

void TestMainLayout::cleanup() {
  window_ = nullptr;
  fixture_.reset();
}

void TestMainLayout::component_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parent");
  QTest::addColumn<Properties>("properties");
  const QString window = "ClientArea";
  auto row = [](const char* name, const char* kind, const QString& parent, const Properties& p) {
    QTest::newRow(name) << QString(name) << QString(kind) << parent << p;
  };
  const QStringList twelve{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};

  row("GroupBox1", "QGroupBox", window, {{"title", "Transmit"}});
  row("RadioGroupSend", "RadioGroup", "GroupBox1",
      {{"title", ""}, {"items", QStringList{"Parallel", "RS232", "USB", "TCP/IP"}}, {"columns", 4}, {"itemIndex", 0}});
  row("Label11", "QLabel", "GroupBox1", {{"text", "IP Address"}});
  row("EditIPAddress", "LineEdit", "GroupBox1", {{"text", ""}, {"maxLength", 16}, {"readOnly", false}});
  row("Label12", "QLabel", "GroupBox1", {{"text", "Port"}});
  row("EditPort", "LineEdit", "GroupBox1", {{"text", "9100"}, {"readOnly", false}});
  row("Label5", "QLabel", "GroupBox1", {{"text", "USB Device"}});
  // No USB device on this machine: empty and without a selection.
  row("ComboBoxUSB", "QComboBox", "GroupBox1", {{"editable", true}, {"count", 0}, {"currentIndex", -1}});
  row("ButtonGetUSB", "QPushButton", "GroupBox1", {{"text", "Get USB"}, {"enabled", true}});
  row("EditDeviceIO", "LineEdit", "GroupBox1", {{"text", ""}, {"readOnly", false}});
  row("Button1", "QPushButton", "GroupBox1", {{"text", "Get Usb ID"}});
  row("Label1", "QLabel", "GroupBox1", {{"text", "Length"}});
  row("EditTLength", "LineEdit", "GroupBox1", {{"text", "0"}, {"readOnly", true}});
  row("ButtonRS232", "QPushButton", "GroupBox1", {{"text", "RS232 Setup"}});
  row("RadioGroupSelect", "RadioGroup", "GroupBox1",
      {{"title", ""}, {"items", twelve}, {"columns", 1}, {"itemIndex", 0}});
  row("RichEditTText", "TransmitView", "GroupBox1", {{"readOnly", false}, {"maxLength", qsizetype(10485760)}});
  row("ButtonSendData", "QPushButton", "GroupBox1", {{"text", "Send Data"}, {"enabled", true}});
  row("ButtonSendFile", "QPushButton", "GroupBox1", {{"text", "Send File"}, {"enabled", true}});
  row("ButtonCancel", "QPushButton", "GroupBox1", {{"text", "Cancel Transmit"}, {"enabled", false}});

  row("GroupBox2", "QGroupBox", window, {{"title", "Receive"}});
  row("GroupBoxReceive", "QGroupBox", "GroupBox2", {{"title", ""}});
  row("CheckBoxRs232Enable", "QCheckBox", "GroupBoxReceive", {{"text", "RS232"}, {"checked", true}});
  row("CheckBoxUsbEnable", "QCheckBox", "GroupBoxReceive", {{"text", "USB"}, {"checked", true}});
  row("CheckBoxEthernet", "QCheckBox", "GroupBoxReceive", {{"text", "Ethernet"}, {"checked", true}});
  row("Label2", "QLabel", "GroupBox2", {{"text", "Length"}});
  row("EditRLength", "LineEdit", "GroupBox2", {{"text", "0"}, {"readOnly", true}});
  row("Label3", "QLabel", "GroupBox2", {{"text", "Line"}});
  row("EditRLine", "LineEdit", "GroupBox2", {{"text", "0"}, {"readOnly", true}});
  row("CheckBoxMore", "QCheckBox", "GroupBox2", {{"text", "Show All Data"}, {"checked", true}});
  row("RichEditRNum", "ReceiveView", "GroupBox2", {{"wordWrap", true}, {"maxLength", qsizetype(10485760)}});
  row("RichEditRText", "ReceiveView", "GroupBox2", {{"wordWrap", true}, {"maxLength", qsizetype(10485760)}});
  row("ButtonSave", "QPushButton", "GroupBox2", {{"text", "Save"}});
  row("ButtonClear", "QPushButton", "GroupBox2", {{"text", "Clear"}});

  row("GroupBox3", "QGroupBox", window, {{"title", "Status"}});
  const char* lamps[][2] = {{"Label4", "COM"}, {"Label6", "CTS"}, {"Label7", "DSR"}, {"Label9", "RI"}, {"Label10", "CD"}};
  for (const auto& lamp : lamps) row(lamp[0], "QLabel", "GroupBox3", {{"text", lamp[1]}});
  // The layout's lime; construction turned the COM lamp red (no COM1 here).
  row("ShapeCom", "Shape", "GroupBox3", {{"brushColor", QColor(255, 0, 0)}});
  for (const char* name : {"ShapeCTS", "ShapeDSR", "ShapeRI", "ShapeCD"})
    row(name, "Shape", "GroupBox3", {{"brushColor", QColor(0, 255, 0)}});

  row("RadioGroupParallel", "RadioGroup", window,
      {{"title", "Parallel"}, {"items", QStringList{"LPT1", "LPT2", "LPT3", "LPT4"}}, {"columns", 1}, {"itemIndex", 0}});
  // Layout "ON"; construction moved it to "OFF" because COM1 did not open.
  row("RadioGroupRs232Switch", "RadioGroup", window,
      {{"title", "RS232 Switch"}, {"items", QStringList{"ON", "OFF"}}, {"columns", 2}, {"itemIndex", 1}});
  row("RadioGroupHexData", "RadioGroup", window,
      {{"title", "Hex"}, {"items", QStringList{"1", "2", "3"}}, {"columns", 3}, {"itemIndex", 0}});
  row("Label8", "QLabel", window, {{"text", "Hex Data"}});
  row("EditHexData", "LineEdit", window, {{"text", ""}, {"maxLength", 512}});
  row("ButtonSendHexData", "QPushButton", window, {{"text", "Send Hex Data"}, {"enabled", true}});
}

void TestMainLayout::component() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, parent);
  QFETCH(Properties, properties);
  QWidget* widget = window_->findChild<QWidget*>(name);
  QVERIFY2(widget, qPrintable(name));
  QCOMPARE(QString(widget->metaObject()->className()), kind);
  QVERIFY(widget->parentWidget());
  QCOMPARE(widget->parentWidget()->objectName(), parent);
  QVERIFY(widget->isVisible());
  for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
    const QVariant actual = widget->property(it.key().toLatin1());
    QVERIFY2(actual.isValid(), qPrintable(it.key()));
    if (it.value().typeId() == QMetaType::QString) {
      QCOMPARE(actual.toString(), it.value().toString());
    } else {
      QVERIFY2(actual == it.value(), qPrintable(QString("%1: %2 != %3")
                                                   .arg(it.key(), actual.toString(), it.value().toString())));
    }
  }
}

void TestMainLayout::labelsNameTheirFields_data() {
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("field");
  QTest::newRow("IP") << "Label11" << "EditIPAddress";
  QTest::newRow("port") << "Label12" << "EditPort";
  QTest::newRow("USB") << "Label5" << "ComboBoxUSB";
  QTest::newRow("T length") << "Label1" << "EditTLength";
  QTest::newRow("R length") << "Label2" << "EditRLength";
  QTest::newRow("line") << "Label3" << "EditRLine";
  QTest::newRow("hex") << "Label8" << "EditHexData";
}

void TestMainLayout::labelsNameTheirFields() {
  QFETCH(QString, label);
  QFETCH(QString, field);
  auto* l = window_->findChild<QLabel*>(label);
  QVERIFY(l);
  QVERIFY(l->buddy());
  QCOMPARE(l->buddy()->objectName(), field);
}

void TestMainLayout::menu() {
  QMenuBar* bar = window_->menuBar();
  QCOMPARE(bar->objectName(), QString("MainMenu1"));
  const QList<QAction*> top = bar->actions();
  QStringList topTexts;
  for (QAction* a : top) topTexts << a->text();
  QCOMPARE(topTexts, (QStringList{"&File", "&Setup", "&About"}));
  QVERIFY(!top[2]->menu());  // a command of its own, without sub-items

  auto itemsOf = [](QAction* menuAction) {
    QStringList items;
    for (QAction* a : menuAction->menu()->actions())
      items << (a->isSeparator() ? QString("-") : a->objectName() + "=" + a->text());
    return items;
  };
  QCOMPARE(top[0]->menu()->objectName(), QString("File1"));
  QCOMPARE(itemsOf(top[0]), (QStringList{"OpenFile1=&Open File", "SaveTransmitedFile1=Save &Transmissive File",
                                         "SaveReceivedFile1=Save &Received File", "-", "Exit1=E&xit"}));
  QCOMPARE(top[1]->menu()->objectName(), QString("Setup1"));
  QCOMPARE(itemsOf(top[1]), (QStringList{"Rs232Setup1=&Rs232 Setup", "FontSetup1=&Font Setup",
                                         "ClearTransmissive1=&Clear Transmissive"}));
  QCOMPARE(top[2]->objectName(), QString("About1"));
  for (QAction* a : window_->findChildren<QAction*>()) QVERIFY2(a->isEnabled(), qPrintable(a->text()));
}

void TestMainLayout::frameIsFixedAndMinimisable() {
  TFormMain& w = *window_;
  const int menuHeight = w.menuBar()->height();
  QCOMPARE(w.width(), 792);
  QCOMPARE(w.height() - menuHeight, 604);
  QCOMPARE(w.centralWidget()->y(), menuHeight);
  QCOMPARE(w.StatusBar1->height(), 19);
  QCOMPARE(w.centralWidget()->height() + w.StatusBar1->height(), 604);
  QCOMPARE(w.minimumSize(), w.maximumSize());
  QCOMPARE(w.windowTitle(), QString("Varnolt"));
  const Qt::WindowFlags flags = w.windowFlags();
  QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
  QVERIFY(flags & Qt::WindowMinimizeButtonHint);
  QVERIFY(flags & Qt::WindowSystemMenuHint);
  QVERIFY(flags & Qt::WindowCloseButtonHint);

  // A resize from code does not take either.
  w.resize(1000, 900);
  QCOMPARE(w.width(), 792);
  QCOMPARE(w.height() - menuHeight, 604);

  // The group boxes where the layout puts them.
  QCOMPARE(w.GroupBox1->geometry(), QRect(0, 0, 385, 553));
  QCOMPARE(w.GroupBox2->geometry(), QRect(392, 0, 337, 553));
  QCOMPARE(w.RadioGroupRs232Switch->geometry(), QRect(600, 50, 121, 32));
  QCOMPARE(w.EditHexData->width(), 441);
  for (Shape* lamp : {w.ShapeCom, w.ShapeCTS, w.ShapeDSR, w.ShapeRI, w.ShapeCD}) QCOMPARE(lamp->size(), QSize(20, 20));
}

void TestMainLayout::radioGroupClicksFromCode_data() {
  QTest::addColumn<QString>("group");
  QTest::addColumn<int>("start");
  QTest::addColumn<int>("index");
  QTest::addColumn<int>("clicks");
  for (const char* name : {"RadioGroupSend", "RadioGroupSelect", "RadioGroupHexData", "RadioGroupParallel"}) {
    QTest::addRow("%s same", name) << name << 0 << 0 << 0;
    QTest::addRow("%s none", name) << name << 0 << -1 << 0;
    QTest::addRow("%s other", name) << name << 0 << 2 << 1;
    QTest::addRow("%s out of range", name) << name << 0 << 99 << 0;
  }
  QTest::newRow("switch none") << "RadioGroupRs232Switch" << 1 << -1 << 0;
}

void TestMainLayout::radioGroupClicksFromCode() {
  QFETCH(QString, group);
  QFETCH(int, start);
  QFETCH(int, index);
  QFETCH(int, clicks);
  auto* g = window_->findChild<RadioGroup*>(group);
  QVERIFY(g);
  QCOMPARE(g->itemIndex(), start);  // as the layout (and construction) left it
  QSignalSpy spy(g, &RadioGroup::Click);
  g->setItemIndex(index);
  QCOMPARE(spy.count(), clicks);
  // And from -1 back to an item is a change again.
  if (index == -1) {
    QCOMPARE(g->itemIndex(), -1);
    g->setItemIndex(start);
    QCOMPARE(spy.count(), 1);
  }
}

void TestMainLayout::radioGroupUserClicks() {
  RadioGroup* g = window_->RadioGroupParallel;
  QSignalSpy spy(g, &RadioGroup::Click);
  QTest::mouseClick(g->button(0), Qt::LeftButton);  // the item it has
  QCOMPARE(spy.count(), 0);
  QTest::mouseClick(g->button(3), Qt::LeftButton);
  QCOMPARE(spy.count(), 1);
  QCOMPARE(g->itemIndex(), 3);
  QVERIFY(g->button(3)->isChecked());
  QVERIFY(!g->button(0)->isChecked());
  // Back to no item from code: nothing checked, no handler; then a click.
  g->setItemIndex(-1);
  for (int i = 0; i < g->count(); ++i) QVERIFY(!g->button(i)->isChecked());
  QCOMPARE(spy.count(), 1);
  QTest::mouseClick(g->button(1), Qt::LeftButton);
  QCOMPARE(spy.count(), 2);
  QCOMPARE(g->itemIndex(), 1);
}

void TestMainLayout::tabInTransmitViewIsText() {
  window_->activateWindow();
  window_->RichEditTText->setFocus();
  QTest::keyClicks(window_->RichEditTText, "a");
  QTest::keyClick(window_->RichEditTText, Qt::Key_Tab);
  QTest::keyClicks(window_->RichEditTText, "b");
  QCOMPARE(window_->RichEditTText->Text(), QByteArray("a\tb"));
  QVERIFY(window_->RichEditTText->hasFocus());
}

void TestMainLayout::editLimitsHoldForTypingAndPasting_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<int>("limit");
  QTest::newRow("hex row") << "EditHexData" << 512;
  QTest::newRow("IP address") << "EditIPAddress" << 16;
}

void TestMainLayout::editLimitsHoldForTypingAndPasting() {
  QFETCH(QString, edit);
  QFETCH(int, limit);
  auto* e = window_->findChild<LineEdit*>(edit);
  QVERIFY(e);
  QString typed;
  for (int i = 0; i < limit + 10; ++i) typed += QChar('0' + i % 10);
  QTest::keyClicks(e, typed);
  QCOMPARE(e->Text(), typed.left(limit).toLatin1());

  e->clear();
  QTest::keyClicks(e, "AB");
  QGuiApplication::clipboard()->setText(typed);
  e->paste();
  QCOMPARE(e->Text().size(), limit);
  QCOMPARE(e->Text(), ("AB" + typed).left(limit).toLatin1());
}

void TestMainLayout::receiveViewsWrapTransmitViewScrolls() {
  const QByteArray longLine(2000, 'x');
  for (ReceiveView* view : {window_->RichEditRNum, window_->RichEditRText}) {
    view->Append(longLine);
    QVERIFY(view->RowCount() > 1);
  }
  window_->RichEditTText->SetText(longLine);
  QCOMPARE(window_->RichEditTText->lineWrapMode(), QPlainTextEdit::NoWrap);
  QCOMPARE(window_->RichEditTText->document()->lineCount(), 1);
  QVERIFY(window_->RichEditTText->horizontalScrollBar()->maximum() > 0);
}

QTEST_MAIN(TestMainLayout)
#include "test_main_layout.moc"
