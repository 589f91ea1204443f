// The dialog seam: a provider installed by a test answers every dialog, and
// the real dialogs behave as the program needs (caption, buttons, folders).
#include <QFileDialog>
#include <QAbstractItemView>
#include <QFontDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QTest>
#include <functional>

#include "support/ScriptedDialogs.h"
#include "support/TempFolder.h"
#include "toolkit/Dialogs.h"
#include "toolkit/FontDialog.h"
#include "toolkit/Fonts.h"
#include "toolkit/QtDialogs.h"

namespace {

// Runs handle(dialog) once a modal dialog of type T is up.
template <typename T>
void WhenModal(std::function<void(T*)> handle) {
  auto* poll = new QTimer;
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, [poll, handle] {
    if (auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget())) {
      poll->stop();
      poll->deleteLater();
      handle(dialog);
    }
  });
  poll->start();
}

// Restores the current directory after a test that changes it.
class CurrentDirGuard {
 public:
  ~CurrentDirGuard() { QDir::setCurrent(saved_); }

 private:
  QString saved_ = QDir::currentPath();
};

}  // namespace

class TestDialogs : public QObject {
  Q_OBJECT

 private slots:
  void installedProviderAnswers();
  void messageHasOneOkAndTheApplicationCaption();
  void questionDefaultsToYes();
  void openDialogStartsInAndMovesTheCurrentFolder();
  void saveDialogReplacesWithoutAsking();
  void cancelledFileDialogKeepsTheFolder();
  void fontDialogReturnsFontAndColour();
  void keysInTheFontChooserActOnTheWholeDialog_data();
  void keysInTheFontChooserActOnTheWholeDialog();
  void applyFontChoiceSetsFontAndColour();
};

void TestDialogs::installedProviderAnswers() {
  {
    ScriptedDialogs dialogs;
    dialogs.yesNo = {false};
    dialogs.openFiles = {QStringLiteral("a.txt")};
    FontChoice bold{UiFont(QStringLiteral("Courier New"), 20), Qt::red};
    bold.font.setBold(true);
    dialogs.fonts = {bold};
    ShowMessage(QStringLiteral("Open COM port Error"));
    QVERIFY(!Dialogs().AskYesNo(QStringLiteral("Do you want to exit?"), QStringLiteral("Look")));
    QVERIFY(Dialogs().AskYesNo(QStringLiteral("again?"), QStringLiteral("Look")));  // queue empty: Yes
    QCOMPARE(Dialogs().OpenFileName(), std::optional<QString>(QStringLiteral("a.txt")));
    QCOMPARE(Dialogs().OpenFileName(), std::nullopt);
    QCOMPARE(Dialogs().SaveFileName(QStringLiteral("last.bin")), std::nullopt);
    const auto font = Dialogs().ChooseFont({ViewFont(), Qt::black});
    QVERIFY(font && font->font.bold() && font->color == QColor(Qt::red));
    QCOMPARE(dialogs.messages, QStringList{QStringLiteral("Open COM port Error")});
    QCOMPARE(dialogs.questions.size(), 2);
    QCOMPARE(dialogs.questions[0].caption, QStringLiteral("Look"));
    QCOMPARE(dialogs.openDialogs, 2);
    QCOMPARE(dialogs.saveDialogs, QStringList{QStringLiteral("last.bin")});
    QCOMPARE(dialogs.fontDialogs.size(), 1);
  }
  // Gone with the scripted provider: the real dialogs are back.
  QVERIFY(dynamic_cast<QtDialogs*>(&Dialogs()));
}

void TestDialogs::messageHasOneOkAndTheApplicationCaption() {
  QString title, text;
  int buttons = 0;
  QMessageBox::Icon icon = QMessageBox::Critical;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    title = box->windowTitle();
    text = box->text();
    buttons = static_cast<int>(box->buttons().size());
    icon = box->icon();
    box->button(QMessageBox::Ok)->click();
  });
  ShowMessage(QStringLiteral("Send Data Error"));
  QCOMPARE(title, QCoreApplication::applicationName());
  QCOMPARE(text, QStringLiteral("Send Data Error"));
  QCOMPARE(buttons, 1);
  QCOMPARE(icon, QMessageBox::NoIcon);
}

void TestDialogs::questionDefaultsToYes() {
  QString title;
  WhenModal<QMessageBox>([&](QMessageBox* box) {
    title = box->windowTitle();
    QCOMPARE(box->buttons().size(), 2);
    QTest::keyClick(box, Qt::Key_Return);  // the default button
  });
  QVERIFY(Dialogs().AskYesNo(QStringLiteral("Do you want to exit?"), QStringLiteral("Look")));
  QCOMPARE(title, QStringLiteral("Look"));
  WhenModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::No)->click(); });
  QVERIFY(!Dialogs().AskYesNo(QStringLiteral("Do you want to exit?"), QStringLiteral("Look")));
}

void TestDialogs::openDialogStartsInAndMovesTheCurrentFolder() {
  CurrentDirGuard guard;
  TempFolder tmp;
  QVERIFY(QDir(tmp.qpath()).mkdir(QStringLiteral("data")));
  tmp.write(QStringLiteral("data/send.txt"), "hello");
  QDir::setCurrent(tmp.qpath());
  QString openedIn;
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    openedIn = dialog->directory().absolutePath();
    dialog->setDirectory(tmp.file(QStringLiteral("data")));
    dialog->selectFile(QStringLiteral("send.txt"));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  const auto chosen = Dialogs().OpenFileName();
  QCOMPARE(openedIn, QDir(tmp.qpath()).absolutePath());
  QVERIFY(chosen);
  QCOMPARE(QFileInfo(*chosen).canonicalFilePath(), QFileInfo(tmp.file(QStringLiteral("data/send.txt"))).canonicalFilePath());
  // The next dialog opens where this one ended.
  QCOMPARE(QDir::current().canonicalPath(), QDir(tmp.file(QStringLiteral("data"))).canonicalPath());
}

void TestDialogs::saveDialogReplacesWithoutAsking() {
  CurrentDirGuard guard;
  TempFolder tmp;
  tmp.write(QStringLiteral("old.bin"), "x");
  QDir::setCurrent(tmp.qpath());
  bool confirms = true;
  WhenModal<QFileDialog>([&](QFileDialog* dialog) {
    confirms = !dialog->testOption(QFileDialog::DontConfirmOverwrite);
    dialog->selectFile(tmp.file(QStringLiteral("old.bin")));
    QMetaObject::invokeMethod(dialog, "accept");
  });
  const auto chosen = Dialogs().SaveFileName(QString());
  QVERIFY(!confirms);
  QVERIFY(chosen);
  QCOMPARE(QFileInfo(*chosen).fileName(), QStringLiteral("old.bin"));
}

void TestDialogs::cancelledFileDialogKeepsTheFolder() {
  CurrentDirGuard guard;
  TempFolder tmp;
  QDir::setCurrent(tmp.qpath());
  WhenModal<QFileDialog>([](QFileDialog* dialog) {
    dialog->setDirectory(QDir::rootPath());
    dialog->reject();
  });
  QCOMPARE(Dialogs().SaveFileName(QStringLiteral("received.bin")), std::nullopt);
  QCOMPARE(QDir::current().canonicalPath(), QDir(tmp.qpath()).canonicalPath());
}

void TestDialogs::fontDialogReturnsFontAndColour() {
  const FontChoice initial{ViewFont(), Qt::black};
  QString openedOn;
  WhenModal<FontDialog>([&](FontDialog* dialog) {
    openedOn = dialog->choice().font.family();
    auto* fonts = dialog->findChild<QFontDialog*>();
    QFont font = UiFont(QStringLiteral("Courier New"), 20);
    font.setBold(true);
    font.setUnderline(true);
    fonts->setCurrentFont(font);
    dialog->setColor(Qt::red);
    dialog->accept();
  });
  const auto chosen = Dialogs().ChooseFont(initial);
  QCOMPARE(openedOn, initial.font.family());
  QVERIFY(chosen);
  QCOMPARE(chosen->font.family(), initial.font.family());
  QVERIFY(chosen->font.bold());
  QVERIFY(chosen->font.underline());
  QCOMPARE(chosen->color, QColor(Qt::red));
  WhenModal<FontDialog>([](FontDialog* dialog) { dialog->reject(); });
  QCOMPARE(Dialogs().ChooseFont(initial), std::nullopt);
}

// The chooser is a dialog of its own inside ours: Esc or Enter typed in it
// must answer the whole dialog, not hide the chooser and leave ours open.
void TestDialogs::keysInTheFontChooserActOnTheWholeDialog_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<bool>("accepted");
  QTest::newRow("Esc cancels") << int(Qt::Key_Escape) << false;
  QTest::newRow("Return confirms") << int(Qt::Key_Return) << true;
}

void TestDialogs::keysInTheFontChooserActOnTheWholeDialog() {
  QFETCH(int, key);
  QFETCH(bool, accepted);
  bool stillOpen = false;
  WhenModal<FontDialog>([&](FontDialog* dialog) {
    auto* fonts = dialog->findChild<QFontDialog*>();
    QWidget* family = fonts->findChild<QAbstractItemView*>();
    family->setFocus();
    QTest::keyClick(family, static_cast<Qt::Key>(key));
    QCoreApplication::processEvents();
    stillOpen = dialog->isVisible();
    if (stillOpen) dialog->reject();
  });
  const auto chosen = Dialogs().ChooseFont(FontChoice{ViewFont(), Qt::black});
  QVERIFY(!stillOpen);
  QCOMPARE(chosen.has_value(), accepted);
}

void TestDialogs::applyFontChoiceSetsFontAndColour() {
  QWidget view;
  QFont font = UiFont(QStringLiteral("Courier New"), 17);
  font.setStrikeOut(true);
  ApplyFontChoice(view, {font, Qt::red});
  QCOMPARE(view.font().pixelSize(), 17);
  QVERIFY(view.font().strikeOut());
  QCOMPARE(view.palette().color(QPalette::Text), QColor(Qt::red));
}

QTEST_MAIN(TestDialogs)
#include "test_dialogs.moc"
