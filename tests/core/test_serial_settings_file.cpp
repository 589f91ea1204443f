/*
 * Checks loading and saving of the settings file "Varnolt.dat", which holds seven bytes, one for
 * each field of SerialSettings in order. The load rows write raw bytes and compare the struct that
 * comes out, which shows how invalid values are replaced. Two kinds of failure are kept apart: a
 * file that is missing, locked or a folder gives DefaultSerialSettings, while a short file leaves
 * the caller's values in the fields it does not reach. The remaining cases cover saving, including
 * saves that must fail.
 */
#include <QTest>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "app/core/SerialSettingsFile.h"
#include "support/TempFolder.h"
#include "support/TestBytes.h"

// addColumn and QFETCH need the type known to Qt's meta-type system. The macro has to stand at
// global scope, outside the namespace below.
Q_DECLARE_METATYPE(SerialSettings)

namespace {

using test_bytes::Bytes;
}  // namespace

class TestSerialSettingsFile : public QObject {
  Q_OBJECT
 private slots:
  void load_data();
  void load();
  void missingFileGivesDefaultsAndCreatesNothing();
  void lockedFileGivesDefaults();
  void folderOfThatNameGivesDefaults();
  void saveWritesExactlySevenBytes();
  void saveFailsInUnwritableFolder();
  void roundTrip();
};

void TestSerialSettingsFile::load_data() {
  QTest::addColumn<QByteArray>("content");
  QTest::addColumn<SerialSettings>("before");
  QTest::addColumn<SerialSettings>("expected");
  const SerialSettings zero{};
  // Nonzero starting values make it visible which fields a short file leaves alone.
  const SerialSettings earlier{4, 9, 0, 1, 2, 0, 1};
  QTest::newRow("seven bytes") << Bytes({2, 11, 1, 2, 0, 2, 1}) << zero
                               << SerialSettings{2, 11, 1, 2, 0, 2, 1};
  QTest::newRow("empty file keeps zeros") << QByteArray() << zero << zero;
  // The three bytes set the first three fields; the last four, 1, 2, 0 and 1, are still those of
  // `earlier`.
  QTest::newRow("three bytes keep later fields")
      << Bytes({1, 3, 1}) << earlier << SerialSettings{1, 3, 1, 1, 2, 0, 1};
  QTest::newRow("ten bytes use the first seven")
      << Bytes({5, 6, 1, 1, 1, 1, 1, 9, 9, 9}) << zero << SerialSettings{5, 6, 1, 1, 1, 1, 1};
  // Invalid values are not moved to the nearest valid one: port 40 becomes 0 and baud index 20
  // becomes 5.
  QTest::newRow("out of range baud and port")
      << Bytes({40, 20, 1, 0, 0, 1, 0}) << zero << SerialSettings{0, 5, 1, 0, 0, 1, 0};
  // The sixth field is the exception: too high a value becomes 2, its highest valid one.
  QTest::newRow("hardware handshake 7 is RTS/CTS")
      << Bytes({0, 5, 1, 0, 0, 7, 0}) << zero << SerialSettings{0, 5, 1, 0, 0, 2, 0};
  // Each byte is one above the highest valid value of its field, so this row and the last one
  // enclose the limits from both sides.
  QTest::newRow("every field out of range")
      << Bytes({24, 15, 2, 3, 3, 3, 2}) << zero << SerialSettings{0, 5, 1, 0, 0, 2, 0};
  QTest::newRow("all 255") << Bytes({255, 255, 255, 255, 255, 255, 255}) << zero
                           << SerialSettings{0, 5, 1, 0, 0, 2, 0};
  QTest::newRow("highest valid values stay")
      << Bytes({23, 14, 1, 2, 2, 2, 1}) << zero << SerialSettings{23, 14, 1, 2, 2, 2, 1};
}

void TestSerialSettingsFile::load() {
  QFETCH(QByteArray, content);
  QFETCH(SerialSettings, before);
  QFETCH(SerialSettings, expected);
  TempFolder folder;
  folder.write("Varnolt.dat", content);
  SerialSettings s = before;
  LoadSerialSettingsFile(folder.path(), s);
  QCOMPARE(s, expected);
}

void TestSerialSettingsFile::missingFileGivesDefaultsAndCreatesNothing() {
  TempFolder folder;
  // These values differ from the defaults, so a load that left the struct untouched would fail the
  // comparison.
  SerialSettings s{3, 3, 0, 1, 1, 0, 1};
  LoadSerialSettingsFile(folder.path(), s);
  QCOMPARE(s, DefaultSerialSettings);
  QVERIFY(!folder.exists("Varnolt.dat"));
}

void TestSerialSettingsFile::lockedFileGivesDefaults() {
  TempFolder folder;
  folder.write("Varnolt.dat", Bytes({2, 11, 1, 2, 0, 2, 1}));
  int fd = ::open(folder.file("Varnolt.dat").toLocal8Bit().constData(), O_RDONLY);
  QVERIFY(fd >= 0);
  // The file itself is valid and the lock is held through a separate open, so the defaults can
  // only come from the load being refused. The descriptor must stay open until the load is done,
  // as closing it releases the lock.
  QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  SerialSettings s{};
  LoadSerialSettingsFile(folder.path(), s);
  ::close(fd);
  QCOMPARE(s, DefaultSerialSettings);
}

void TestSerialSettingsFile::folderOfThatNameGivesDefaults() {
  // A folder cannot be opened as the settings file: the defaults, not the
  // zeros of a file that gave no bytes.
  TempFolder folder;
  QVERIFY(QDir(folder.qpath()).mkdir("Varnolt.dat"));
  SerialSettings s{};
  LoadSerialSettingsFile(folder.path(), s);
  QCOMPARE(s, DefaultSerialSettings);
  QVERIFY(!SaveSerialSettingsFile(folder.path(), SerialSettings{2, 11, 1, 2, 0, 2, 1}));
}

void TestSerialSettingsFile::saveWritesExactlySevenBytes() {
  TempFolder folder;
  // Longer than seven bytes, so a save that only overwrote the start would leave a tail of x.
  folder.write("Varnolt.dat", QByteArray(100, 'x'));
  QVERIFY(SaveSerialSettingsFile(folder.path(), SerialSettings{2, 11, 1, 2, 0, 2, 1}));
  QCOMPARE(folder.read("Varnolt.dat"), Bytes({2, 11, 1, 2, 0, 2, 1}));
}

void TestSerialSettingsFile::saveFailsInUnwritableFolder() {
  TempFolder folder;
  // Several levels are absent; the save must report failure rather than succeed by creating them.
  const std::string missing = folder.path() + "/no/such/folder";
  QVERIFY(!SaveSerialSettingsFile(missing, DefaultSerialSettings));
  // A file held by another opener is left as it was.
  folder.write("Varnolt.dat", Bytes({1, 1, 1, 1, 1, 1, 1}));
  int fd = ::open(folder.file("Varnolt.dat").toLocal8Bit().constData(), O_RDONLY);
  QCOMPARE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  QVERIFY(!SaveSerialSettingsFile(folder.path(), DefaultSerialSettings));
  ::close(fd);
  QCOMPARE(folder.read("Varnolt.dat"), Bytes({1, 1, 1, 1, 1, 1, 1}));
}

void TestSerialSettingsFile::roundTrip() {
  TempFolder folder;
  // Each value is within its field's range, since loading would replace any other and the
  // comparison would fail.
  const SerialSettings saved{23, 14, 0, 2, 2, 0, 1};
  QVERIFY(SaveSerialSettingsFile(folder.path(), saved));
  SerialSettings loaded{};
  LoadSerialSettingsFile(folder.path(), loaded);
  QCOMPARE(loaded, saved);
}

QTEST_GUILESS_MAIN(TestSerialSettingsFile)
#include "test_serial_settings_file.moc"
