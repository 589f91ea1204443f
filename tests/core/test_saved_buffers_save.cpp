// Saving "Save.dat" keeps what the old file had and never leaves a broken or
// stray file: permissions and owner, a link written through, a folder where
// no file may be created, a save killed at any moment, and the order of the
// replacement's steps as they reach the disk.
#include <QTest>

#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "LargeSavedBuffers.h"
#include "app/core/SavedBuffersFile.h"
#include "os/ReplaceFile.h"
#include "support/TempFolder.h"

namespace {

QByteArray Encoded(const SavedBuffers& buffers) { return QByteArray::fromStdString(EncodeSavedBuffers(buffers)); }

SavedBuffers Small(const char* text) {
  SavedBuffers buffers;
  buffers.transmitBuffers[0] = text;
  return buffers;
}

struct stat StatOf(const QString& path) {
  struct stat st {};
  ::lstat(path.toLocal8Bit().constData(), &st);
  return st;
}

// Every entry but "." and "..", hidden ones included.
QStringList Entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// Runs the writer to the end; its exit code, or -1 when it did not run.
int RunWriter(const QStringList& prefix, const QString& folder, char fill, std::size_t textSize) {
  QProcess writer;
  QStringList arguments = prefix;
  arguments << SAVE_DAT_WRITER << folder << QString(QChar(fill)) << QString::number(textSize);
  writer.start(arguments.takeFirst(), arguments);
  if (!writer.waitForFinished(20000) || writer.exitStatus() != QProcess::NormalExit) return -1;
  return writer.exitCode();
}

}  // namespace

class TestSavedBuffersSave : public QObject {
  Q_OBJECT
 private slots:
  void cleanup() { os::SetReplaceStepObserverForTesting({}); }
  void permissionsAndOwnerAreKept_data();
  void permissionsAndOwnerAreKept();
  void readOnlyFileIsKept();
  void linkIsWrittenThrough_data();
  void linkIsWrittenThrough();
  void folderWithoutCreateRightIsRewrittenInPlace();
  void stepsReachTheDiskInASafeOrder();
  void killedSaveLeavesAWholeFileAndNoTemporary();
  void leftoversOfLiveProcessesStay();
};

void TestSavedBuffersSave::permissionsAndOwnerAreKept_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<bool>("otherOwner");
  QTest::newRow("0600: not readable by others") << 0600 << false;
  QTest::newRow("0640") << 0640 << false;
  QTest::newRow("0666") << 0666 << false;
  QTest::newRow("0620 and another owner") << 0620 << true;
}

void TestSavedBuffersSave::permissionsAndOwnerAreKept() {
  QFETCH(int, mode);
  QFETCH(bool, otherOwner);
  TempFolder folder;
  folder.write("Save.dat", "old");
  const QByteArray path = folder.file("Save.dat").toLocal8Bit();
  QCOMPARE(::chmod(path.constData(), mode_t(mode)), 0);
  if (otherOwner) {
    if (::geteuid() != 0) QSKIP("only root may give a file to another owner");
    QCOMPARE(::chown(path.constData(), 65534, 65534), 0);
  }
  const struct stat before = StatOf(folder.file("Save.dat"));
  QVERIFY(SaveSavedBuffersFile(folder.path(), Small("new")));
  const struct stat after = StatOf(folder.file("Save.dat"));
  QCOMPARE(folder.read("Save.dat"), Encoded(Small("new")));
  QVERIFY(after.st_ino != before.st_ino);  // replaced, not rewritten
  QCOMPARE(after.st_mode & 07777, mode_t(mode));
  QCOMPARE(after.st_uid, before.st_uid);
  QCOMPARE(after.st_gid, before.st_gid);
  QCOMPARE(Entries(folder.qpath()), QStringList{"Save.dat"});
}

void TestSavedBuffersSave::readOnlyFileIsKept() {
  TempFolder folder;
  folder.write("Save.dat", "old");
  QCOMPARE(::chmod(folder.file("Save.dat").toLocal8Bit().constData(), 0444), 0);
  // Also for root, whom the permissions would not stop.
  QVERIFY(!SaveSavedBuffersFile(folder.path(), Small("new")));
  QCOMPARE(folder.read("Save.dat"), QByteArray("old"));
  QCOMPARE(StatOf(folder.file("Save.dat")).st_mode & 07777, mode_t(0444));
  QCOMPARE(Entries(folder.qpath()), QStringList{"Save.dat"});
}

void TestSavedBuffersSave::linkIsWrittenThrough_data() {
  QTest::addColumn<QString>("linkText");  // what Save.dat points at; "sub/real.dat" is the file
  QTest::addColumn<bool>("chain");        // through a second link in between
  QTest::newRow("relative link") << "sub/real.dat" << false;
  QTest::newRow("absolute link") << "" << false;
  QTest::newRow("link to a link") << "hop" << true;
}

void TestSavedBuffersSave::linkIsWrittenThrough() {
  QFETCH(QString, linkText);
  QFETCH(bool, chain);
  TempFolder folder;
  QVERIFY(QDir(folder.qpath()).mkdir("sub"));
  folder.write("sub/real.dat", Encoded(Small("old")));
  const QByteArray real = folder.file("sub/real.dat").toLocal8Bit();
  QCOMPARE(::chmod(real.constData(), 0600), 0);
  if (linkText.isEmpty()) linkText = folder.file("sub/real.dat");
  if (chain) QCOMPARE(::symlink("sub/real.dat", folder.file("hop").toLocal8Bit().constData()), 0);
  QCOMPARE(::symlink(linkText.toLocal8Bit().constData(), folder.file("Save.dat").toLocal8Bit().constData()), 0);

  SavedBuffers loaded;
  QVERIFY(LoadSavedBuffersFile(folder.path(), loaded));
  QCOMPARE(loaded.transmitBuffers[0], std::string("old"));
  QVERIFY(SaveSavedBuffersFile(folder.path(), Small("new")));
  QVERIFY(S_ISLNK(StatOf(folder.file("Save.dat")).st_mode));
  QCOMPARE(QFile::symLinkTarget(folder.file("Save.dat")), chain ? folder.file("hop") : folder.file("sub/real.dat"));
  if (chain) QVERIFY(S_ISLNK(StatOf(folder.file("hop")).st_mode));
  QCOMPARE(folder.read("sub/real.dat"), Encoded(Small("new")));
  QCOMPARE(StatOf(folder.file("sub/real.dat")).st_mode & 07777, mode_t(0600));
  QCOMPARE(Entries(folder.file("sub")), QStringList{"real.dat"});
  QCOMPARE(Entries(folder.qpath()), chain ? QStringList({"hop", "Save.dat", "sub"}) : QStringList({"Save.dat", "sub"}));
}

void TestSavedBuffersSave::folderWithoutCreateRightIsRewrittenInPlace() {
  // Root may create files anywhere: the save runs as "nobody" then, in a
  // child, while this process sets the folder up.
  QStringList prefix;
  if (::geteuid() == 0) {
    if (QStandardPaths::findExecutable("setpriv").isEmpty()) QSKIP("as root this needs setpriv to run as nobody");
    prefix << "setpriv" << "--reuid=65534" << "--regid=65534" << "--clear-groups";
  }
  TempFolder folder;
  const QByteArray old = Encoded(LargeSavedBuffers('o', 1000));
  folder.write("Save.dat", old);
  const QByteArray path = folder.file("Save.dat").toLocal8Bit();
  QCOMPARE(::chmod(path.constData(), 0666), 0);
  const QByteArray folderPath = folder.qpath().toLocal8Bit();
  QCOMPARE(::chmod(folderPath.constData(), 0555), 0);  // files may be changed, none created
  const ino_t inode = StatOf(folder.file("Save.dat")).st_ino;

  const int result = RunWriter(prefix, folder.qpath(), 'n', 3000);
  ::chmod(folderPath.constData(), 0700);
  if (result < 0 || result == 2) QSKIP("the writer could not be run as nobody here");
  QCOMPARE(result, 0);
  QCOMPARE(folder.read("Save.dat"), Encoded(LargeSavedBuffers('n', 3000)));
  QCOMPARE(StatOf(folder.file("Save.dat")).st_ino, inode);
  QCOMPARE(Entries(folder.qpath()), QStringList{"Save.dat"});
}

void TestSavedBuffersSave::stepsReachTheDiskInASafeOrder() {
  TempFolder folder;
  const QByteArray old = Encoded(Small("old"));
  const QByteArray fresh = Encoded(Small("new"));
  folder.write("Save.dat", old);
  struct Seen {
    os::ReplaceStep step;
    QByteArray onDisk;   // what "Save.dat" holds at the step
    QStringList folder;  // what the folder lists
  };
  QList<Seen> seen;
  os::SetReplaceStepObserverForTesting([&](os::ReplaceStep step) {
    const QString path = folder.file("Save.dat");
    seen.append({step, QFile::exists(path) ? folder.read("Save.dat") : QByteArray("(missing)"),
                 Entries(folder.qpath())});
  });
  QVERIFY(SaveSavedBuffersFile(folder.path(), Small("new")));
  using S = os::ReplaceStep;
  QList<S> steps;
  for (const Seen& s : seen) steps << s.step;
  // Flushed before it is named and renamed: the name never leads to bytes
  // that are not on the disk yet.
  QCOMPARE(steps, (QList<S>{S::TemporaryCreated, S::Written, S::Flushed, S::Named, S::Replacing, S::Renamed}));
  for (const Seen& s : seen) {
    const bool renamed = s.step == S::Renamed;
    // The old file stays whole under its name up to the rename (also in the
    // moment just before it), the new one after.
    QCOMPARE(s.onDisk, renamed ? fresh : old);
    // The new file has no name until it is complete and on the disk.
    if (s.step == S::TemporaryCreated || s.step == S::Written || s.step == S::Flushed)
      QCOMPARE(s.folder, QStringList{"Save.dat"});
  }
  QCOMPARE(Entries(folder.qpath()), QStringList{"Save.dat"});
}

// The writer as a child whose output comes to `output`.
pid_t StartWriter(const QString& folder, char fill, std::size_t textSize, int& output) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(fds[1], 1);
    ::execl(SAVE_DAT_WRITER, SAVE_DAT_WRITER, folder.toLocal8Bit().constData(), std::string(1, fill).c_str(),
            std::to_string(textSize).c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(fds[1]);
  output = fds[0];
  return child;
}

bool ReadMark(int fd, char expected) {
  char mark = 0;
  return ::read(fd, &mark, 1) == 1 && mark == expected;
}

void TestSavedBuffersSave::killedSaveLeavesAWholeFileAndNoTemporary() {
  TempFolder folder;
  const std::size_t textSize = 1 << 20;  // 12 MiB of texts
  const QByteArray first = Encoded(LargeSavedBuffers('a', textSize));
  const QByteArray second = Encoded(LargeSavedBuffers('b', textSize));
  // One whole save, timed from its start to its end, to kill the next ones inside it.
  int output = -1;
  pid_t child = StartWriter(folder.qpath(), 'a', textSize, output);
  QVERIFY(child > 0);
  QVERIFY(ReadMark(output, 'S'));
  QElapsedTimer clock;
  clock.start();
  QVERIFY(ReadMark(output, 'E'));
  const qint64 saveUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 1000);
  ::waitpid(child, nullptr, 0);
  ::close(output);
  QCOMPARE(folder.read("Save.dat"), first);

  int leftBehind = 0;
  int sawOld = 0;
  int sawNew = 0;
  for (int round = 0; round < 12; ++round) {
    const char fill = round % 2 == 0 ? 'b' : 'a';
    const QByteArray before = folder.read("Save.dat");
    child = StartWriter(folder.qpath(), fill, textSize, output);
    QVERIFY(child > 0);
    QVERIFY(ReadMark(output, 'S'));
    ::usleep(static_cast<useconds_t>(QRandomGenerator::global()->bounded(saveUs + saveUs / 4)));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(output);

    const QByteArray after = folder.read("Save.dat");
    QVERIFY2(after == first || after == second, "Save.dat is neither the whole old nor the whole new file");
    (after == before ? sawOld : sawNew)++;
    // Only a kill in the moment between naming the new file and the rename
    // can leave it; the next load removes it.
    if (Entries(folder.qpath()) != QStringList{"Save.dat"}) ++leftBehind;
    SavedBuffers loaded;
    QVERIFY(LoadSavedBuffersFile(folder.path(), loaded));
    QCOMPARE(Entries(folder.qpath()), QStringList{"Save.dat"});
  }
  qInfo("killed 12 saves of %lld us: %d left the old file, %d the new one, %d a temporary", saveUs, sawOld, sawNew,
        leftBehind);
  QVERIFY2(leftBehind <= 1, "killed saves leave temporary files behind");
}

void TestSavedBuffersSave::leftoversOfLiveProcessesStay() {
  TempFolder folder;
  folder.write("Save.dat", Encoded(Small("old")));
  // pid 1 always runs; a pid above the system's limit never does.
  folder.write("Save.dat.tmp-1-0", "a save under way");
  folder.write("Save.dat.tmp-99999999-3", "left by a dead run");
  folder.write("Save.dat.tmp-" + QString::number(::getpid()) + "-0", "this process's own");
  folder.write("Other.dat.tmp-99999999-0", "not ours");
  SavedBuffers loaded;
  QVERIFY(LoadSavedBuffersFile(folder.path(), loaded));
  QCOMPARE(Entries(folder.qpath()),
           QStringList({"Other.dat.tmp-99999999-0", "Save.dat", "Save.dat.tmp-1-0",
                        "Save.dat.tmp-" + QString::number(::getpid()) + "-0"}));
}

QTEST_GUILESS_MAIN(TestSavedBuffersSave)
#include "test_saved_buffers_save.moc"
