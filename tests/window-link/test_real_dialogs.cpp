// The real dialogs behind the dialog seam, driven on the offscreen platform:
// what the seam promises of them.
#include <QTest>
#include <QtWidgets>
#include <functional>

#include "toolkit/Colors.h"
#include "toolkit/FontDialog.h"
#include "toolkit/Fonts.h"
#include "toolkit/QtDialogs.h"
#include "support/TempFolder.h"
#include "windows/ModalWatchdog.h"

namespace {

// Runs `answer` on the modal dialog of type T once it is up.
template <typename T>
void WhenShown(std::function<void(T&)> answer) {
  // On the heap because this function returns before the dialog opens. The caller makes the
  // blocking dialog call next, and its event loop runs the timer.
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, answer] {
    // The cast gives null when no modal widget is up or when it is of another type, so the timer
    // simply tries again 10 ms later.
    auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
    if (!dialog || !dialog->isVisible()) return;
    // Stopped before the answer runs, because an answer can enter an event loop of its own and
    // would then be given twice. Deletion is deferred, since the timer is still emitting the
    // signal that called this code.
    poll->stop();
    poll->deleteLater();
    answer(*dialog);
  });
  poll->start();
}

// Types the file's full path into the name box, as a user may, and clicks
// "Open" or "Save". (Selecting it in the view instead races with the
// dialog's background listing of the folder.)
void ChooseAndAccept(QFileDialog& d, const QString& file) {
  // This is the object name inside Qt's own file dialog, so a native platform dialog would not be
  // found this way.
  auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  QVERIFY(name);
  name->setText(QFileInfo(file).absoluteFilePath());
  QMetaObject::invokeMethod(&d, "accept", Qt::DirectConnection);  // accept() is not public
}

// Resolves symbolic links, so that a folder reached by two routes compares equal. A path that does
// not exist gives an empty string, so a comparison means something only for files and folders that
// are there.
QString Canonical(const QString& path) { return QFileInfo(path).canonicalFilePath(); }

}  // namespace

// The tests share one pattern: queue the answer with WhenShown, make the blocking dialog call,
// then check the result and that the watchdog did not fire. The answers capture locals by
// reference, which works because they run while the test waits in that call.
class TestRealDialogs : public QObject {
  Q_OBJECT
 private slots:
  void init();
  void cleanup();
  void openDialogStartsHereAndMovesToTheChosenFolder();
  void openDialogCancelled();
  void saveDialogReplacesWithoutAsking();
  void saveDialogOffersTheLastNameHere();
  void messageHasOneOkButtonAndTheApplicationsTitle();
  void questionDefaultsToYes_data();
  void questionDefaultsToYes();
  void fontDialogOpensOnAndGivesTheChoice();
  void fontDialogCancelled();

 private:
  // The working directory belongs to the whole process, and these tests change it as the file
  // dialogs do. Qt Test runs init and cleanup around each test function and data row, so the next
  // one starts from the old directory even after a failure.
  QString previous_;
};

void TestRealDialogs::init() { previous_ = QDir::currentPath(); }
void TestRealDialogs::cleanup() { QDir::setCurrent(previous_); }

void TestRealDialogs::openDialogStartsHereAndMovesToTheChosenFolder() {
  TempFolder folder;
  QVERIFY(QDir(folder.qpath()).mkdir("sub"));
  folder.write("sub/in.txt", "x");
  QDir::setCurrent(folder.qpath());
  QtDialogs dialogs;
  ModalWatchdog watchdog;
  QString startedIn;
  WhenShown<QFileDialog>([&](QFileDialog& d) {
    startedIn = d.directory().absolutePath();
    ChooseAndAccept(d, folder.file("sub/in.txt"));
  });
  const std::optional<QString> chosen = dialogs.OpenFileName();
  QVERIFY(!watchdog.fired());
  QCOMPARE(Canonical(startedIn), Canonical(folder.qpath()));
  QVERIFY(chosen.has_value());
  QCOMPARE(Canonical(*chosen), Canonical(folder.file("sub/in.txt")));
  // Accepting a file in "sub" makes "sub" the working directory, whereas cancelling leaves the
  // directory as it was.
  QCOMPARE(Canonical(QDir::currentPath()), Canonical(folder.file("sub")));
}

void TestRealDialogs::openDialogCancelled() {
  TempFolder folder;
  QDir::setCurrent(folder.qpath());
  QtDialogs dialogs;
  ModalWatchdog watchdog;
  WhenShown<QFileDialog>([](QFileDialog& d) { d.reject(); });
  QVERIFY(!dialogs.OpenFileName().has_value());
  QVERIFY(!watchdog.fired());
  QCOMPARE(Canonical(QDir::currentPath()), Canonical(folder.qpath()));
}

void TestRealDialogs::saveDialogReplacesWithoutAsking() {
  TempFolder folder;
  QVERIFY(QDir(folder.qpath()).mkdir("sub"));
  folder.write("sub/out.txt", "old");
  QDir::setCurrent(folder.qpath());
  QtDialogs dialogs;
  ModalWatchdog watchdog;
  // A question about replacing the file would be answered Yes and noted.
  QString asked;
  // Needs a timer of its own: the one in WhenShown waits for a file dialog and has stopped by the
  // time accept() could raise a question. This one keeps running, so a box would be closed and
  // could not block the test.
  QTimer question;
  QObject::connect(&question, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      asked = box->text();
      if (QAbstractButton* yes = box->button(QMessageBox::Yes))
        yes->click();
      else
        box->close();
    }
  });
  question.start(10);
  WhenShown<QFileDialog>([&](QFileDialog& d) { ChooseAndAccept(d, folder.file("sub/out.txt")); });
  const std::optional<QString> chosen = dialogs.SaveFileName(QString());
  QVERIFY(!watchdog.fired());
  QCOMPARE(asked, QString());
  QVERIFY(chosen.has_value());
  QCOMPARE(Canonical(*chosen), Canonical(folder.file("sub/out.txt")));
  QCOMPARE(Canonical(QDir::currentPath()), Canonical(folder.file("sub")));
  QCOMPARE(folder.read("sub/out.txt"), QByteArray("old"));  // the dialog writes nothing
}

void TestRealDialogs::saveDialogOffersTheLastNameHere() {
  TempFolder folder;
  QDir::setCurrent(folder.qpath());
  QtDialogs dialogs;
  ModalWatchdog watchdog;
  QString startedIn;
  QStringList offered;
  WhenShown<QFileDialog>([&](QFileDialog& d) {
    startedIn = d.directory().absolutePath();
    offered = d.selectedFiles();
    d.reject();
  });
  // Only the name part of the last path counts: the dialog opens in the working directory and
  // offers "last.txt", not the folder "/elsewhere".
  QVERIFY(!dialogs.SaveFileName(QStringLiteral("/elsewhere/last.txt")).has_value());
  QCOMPARE(Canonical(startedIn), Canonical(folder.qpath()));
  QCOMPARE(offered.size(), 1);
  QCOMPARE(QFileInfo(offered.value(0)).fileName(), QStringLiteral("last.txt"));
}

void TestRealDialogs::messageHasOneOkButtonAndTheApplicationsTitle() {
  QtDialogs dialogs;
  ModalWatchdog watchdog;
  QString title, text;
  QList<QAbstractButton*> buttons;
  WhenShown<QMessageBox>([&](QMessageBox& box) {
    title = box.windowTitle();
    text = box.text();
    // The pointers are only counted after the call, as the box that owns the buttons may be gone
    // by then.
    buttons = box.buttons();
    box.button(QMessageBox::Ok)->click();
  });
  dialogs.ShowMessage(QStringLiteral("Open COM port Error"));
  QVERIFY(!watchdog.fired());
  QCOMPARE(title, QCoreApplication::applicationName());
  QCOMPARE(text, QStringLiteral("Open COM port Error"));
  QCOMPARE(buttons.size(), 1);
}

void TestRealDialogs::questionDefaultsToYes_data() {
  QTest::addColumn<int>("key");  // 0: click No
  QTest::addColumn<bool>("answer");
  QTest::newRow("Enter takes the default") << int(Qt::Key_Return) << true;
  QTest::newRow("No") << 0 << false;
}

void TestRealDialogs::questionDefaultsToYes() {
  QFETCH(int, key);
  QFETCH(bool, answer);
  QtDialogs dialogs;
  ModalWatchdog watchdog;
  QString caption;
  WhenShown<QMessageBox>([&](QMessageBox& box) {
    caption = box.windowTitle();
    // The key goes to the box itself, not to a button, so the default button decides the answer.
    // With 0 the test clicks No instead, which shows that Yes is not returned regardless.
    if (key)
      QTest::keyClick(&box, static_cast<Qt::Key>(key));
    else
      box.button(QMessageBox::No)->click();
  });
  QCOMPARE(dialogs.AskYesNo(QStringLiteral("Exit?"), QStringLiteral("Confirm")), answer);
  QVERIFY(!watchdog.fired());
  QCOMPARE(caption, QStringLiteral("Confirm"));
}

void TestRealDialogs::fontDialogOpensOnAndGivesTheChoice() {
  const FontChoice initial{ViewFont(), clWindowText};
  QFont wanted(ResolveFamily(QStringLiteral("DejaVu Sans")));
  wanted.setPixelSize(20);
  wanted.setBold(true);
  QtDialogs dialogs;
  ModalWatchdog watchdog;
  FontChoice openedOn;
  WhenShown<FontDialog>([&](FontDialog& d) {
    openedOn = d.choice();
    // Font and colour are set separately: the font on the QFontDialog inside, the colour on the
    // dialog around it. Both must come back in one FontChoice.
    d.findChild<QFontDialog*>()->setCurrentFont(wanted);
    d.setColor(clRed);
    d.accept();
  });
  const std::optional<FontChoice> chosen = dialogs.ChooseFont(initial);
  QVERIFY(!watchdog.fired());
  QCOMPARE(openedOn.font.family(), initial.font.family());
  // QFontInfo gives the pixel size of the font in use, also where the QFont itself was sized in
  // points.
  QCOMPARE(QFontInfo(openedOn.font).pixelSize(), 13);
  QCOMPARE(openedOn.color, clWindowText);
  QVERIFY(chosen.has_value());
  QCOMPARE(chosen->font.family(), wanted.family());
  QVERIFY(chosen->font.bold());
  QCOMPARE(QFontInfo(chosen->font).pixelSize(), 20);
  QCOMPARE(chosen->color, clRed);
}

void TestRealDialogs::fontDialogCancelled() {
  QtDialogs dialogs;
  ModalWatchdog watchdog;
  WhenShown<FontDialog>([](FontDialog& d) { d.reject(); });
  // Cancelling must give no value at all, not the initial choice, so that a caller can tell it
  // from accepting the font unchanged.
  QVERIFY(!dialogs.ChooseFont({ViewFont(), clWindowText}).has_value());
  QVERIFY(!watchdog.fired());
}

QTEST_MAIN(TestRealDialogs)
#include "test_real_dialogs.moc"
