// "Varnolt.dat", "Save.dat" and "Receive.tmp" when the name leads to
// something that is not a plain file: each is a file that cannot be opened
// (default settings, nothing loaded, no log), nothing is written through it,
// and the window goes on answering. A link to a regular file is followed.
#include <QTest>

#include <sys/stat.h>

#include "ReceiveViewsText.h"
#include "SaveDatBytes.h"
#include "support/MainWindowFixture.h"
#include "support/NotPlainFiles.h"

Q_DECLARE_METATYPE(NotPlainKind)

namespace {

bool IsLink(const QString& path) {
  struct stat st {};
  return ::lstat(path.toLocal8Bit().constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

QByteArray SettingsBytes(const SerialSettings& s) { return QByteArray(reinterpret_cast<const char*>(&s), sizeof s); }

void AddKindRows() {
  QTest::addColumn<NotPlainKind>("kind");
  for (NotPlainKind kind : AllNotPlainKinds) QTest::newRow(NotPlainKindName(kind)) << kind;
}

}  // namespace

class TestStateFilesNotPlain : public QObject {
  Q_OBJECT
 private slots:
  void serialSettingsFile_data() { AddKindRows(); }
  void serialSettingsFile();
  void savedBuffersFile_data() { AddKindRows(); }
  void savedBuffersFile();
  void receiveLog_data() { AddKindRows(); }
  void receiveLog();
  void readOnlySerialSettingsFileIsKept();
};

void TestStateFilesNotPlain::serialSettingsFile() {
  QFETCH(NotPlainKind, kind);
  MainWindowFixture fixture;
  const SerialSettings stored{2, 11, 1, 2, 0, 2, 1};
  NotPlainPath path(kind, fixture.folder, "Varnolt.dat", SettingsBytes(stored));
  TFormMain& window = fixture.Start();
  QVERIFY(!path.rescue.Happened());
  QCOMPARE(window.ComSetting, path.IsRegularLink() ? stored : DefaultSerialSettings);

  SerialSettings changed{5, 5, 0, 1, 1, 0, 1};
  QCOMPARE(window.SaveComSetting(changed), path.IsRegularLink());
  QVERIFY(!path.rescue.Happened());
  if (path.IsRegularLink()) {
    QVERIFY(IsLink(path.path()));
    QCOMPARE(path.TargetContent(), SettingsBytes(changed));
  } else {
    QVERIFY(path.Unchanged());
  }
  QVERIFY(ReceiveOverTcp(window, "answering"));
}

void TestStateFilesNotPlain::savedBuffersFile() {
  QFETCH(NotPlainKind, kind);
  MainWindowFixture fixture;
  NotPlainPath path(kind, fixture.folder, "Save.dat", SaveDatFile(0, 1, PortTcp, {"linked text"}));
  TFormMain& window = fixture.Start();
  QVERIFY(!path.rescue.Happened());
  if (path.IsRegularLink()) {
    QCOMPARE(window.RichEditTText->Text(), QByteArray("linked text"));
    QCOMPARE(window.CurrentHexRow, 1);
    QCOMPARE(window.RadioGroupSend->itemIndex(), PortTcp);
  } else {  // nothing loaded
    QCOMPARE(window.RichEditTText->Text(), QByteArray());
    QCOMPARE(window.CurrentHexRow, 0);
    QCOMPARE(window.RadioGroupSend->itemIndex(), PortParallel);
  }
  QVERIFY(ReceiveOverTcp(window, "answering"));

  window.RichEditTText->SetText("typed");
  fixture.CloseAnsweringYes();
  QVERIFY(!window.isVisible());
  QVERIFY(!path.rescue.Happened());
  if (path.IsRegularLink()) {
    QVERIFY(IsLink(path.path()));
    QCOMPARE(path.TargetContent(), SaveDatFile(0, 1, PortTcp, {"typed"}));
  } else {
    QVERIFY(path.Unchanged());
  }
  // Nothing was left beside it either.
  QCOMPARE(QDir(fixture.folder.qpath()).entryList({"*.tmp-*"}, QDir::AllEntries | QDir::System), QStringList());
}

void TestStateFilesNotPlain::receiveLog() {
  QFETCH(NotPlainKind, kind);
  MainWindowFixture fixture;
  NotPlainPath path(kind, fixture.folder, "Receive.tmp", "old\n");
  TFormMain& window = fixture.Start();
  QVERIFY(!path.rescue.Happened());
  QCOMPARE(window.ReceiveLogHandle.IsOpen(), path.IsRegularLink());
  QCOMPARE(window.RichEditRText->Text(), path.IsRegularLink() ? QByteArray("old\n") : QByteArray());

  // The poll goes on with or without the log.
  QVERIFY(ReceiveOverTcp(window, "reply\n"));
  QVERIFY(ReceiveOverTcp(window, QByteArray(30000, 'x')));
  QVERIFY(!path.rescue.Happened());
  const QByteArray received = "reply\n" + QByteArray(30000, 'x');
  if (path.IsRegularLink()) {
    QCOMPARE(window.RichEditRText->Text(), "old\n" + received);
    QCOMPARE(path.TargetContent(), "old\n" + received);
    QVERIFY(IsLink(path.path()));
  } else {
    QCOMPARE(window.RichEditRText->Text(), received);
    QVERIFY(path.Unchanged());
  }

  // "Clear" makes the log again only where a log can be.
  window.ButtonClear->click();
  QCOMPARE(window.ReceiveLogHandle.IsOpen(), path.IsRegularLink());
  QVERIFY(ReceiveOverTcp(window, "after clear"));
  QVERIFY(!path.rescue.Happened());
  if (path.IsRegularLink())
    QCOMPARE(path.TargetContent(), QByteArray("after clear"));
  else
    QVERIFY(path.Unchanged());
}

void TestStateFilesNotPlain::readOnlySerialSettingsFileIsKept() {
  MainWindowFixture fixture;
  const SerialSettings stored{2, 11, 1, 2, 0, 2, 1};
  fixture.folder.write("Varnolt.dat", SettingsBytes(stored) + "tail");
  const QByteArray path = fixture.folder.file("Varnolt.dat").toLocal8Bit();
  QCOMPARE(::chmod(path.constData(), 0444), 0);
  TFormMain& window = fixture.Start();
  QCOMPARE(window.ComSetting, stored);
  SerialSettings changed{5, 5, 0, 1, 1, 0, 1};
  // Also for root, who could write it: the file says nobody may.
  QVERIFY(!window.SaveComSetting(changed));
  QCOMPARE(fixture.folder.read("Varnolt.dat"), SettingsBytes(stored) + "tail");
  struct stat st {};
  QCOMPARE(::stat(path.constData(), &st), 0);
  QCOMPARE(st.st_mode & 07777, mode_t(0444));
}

QTEST_MAIN(TestStateFilesNotPlain)
#include "test_state_files_not_plain.moc"
