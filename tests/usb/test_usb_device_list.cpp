// The USB device list over udev test beds, and the display-name choice.
#include <umockdev.h>  // before Qt: its keyword macros clash with GLib's headers

#include <QTest>
#include <string>

#include "ports/UsbDeviceList.h"
#include "ports/UsbDisplayName.h"

namespace {

// Kept without the "/sys" prefix, as the P: lines want it; remove() adds the prefix.
const std::string kHub = "/devices/pci0000:00/0000:00:14.0/usb1";

// A hub is a usb_device too, marked by device class 09, and the tests expect it to be left out of
// the list. The blank line at the end closes the record, so further records can be appended
// directly.
std::string RootHub() {
  return "P: " + kHub +
         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/bus/usb/001/001\n"
         "A: busnum=1\nA: devnum=1\nA: bDeviceClass=09\n\n";
}

// One USB device under the root hub; `lines` adds its attributes and properties.
std::string Device(const std::string& name, const std::string& lines) {
  // `lines` must end in a newline of its own (or be empty): the one added here then makes the
  // blank line that separates this record from the next.
  return "P: " + kHub + "/" + name + "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\n" + lines + "\n";
}

// The bus is fixed at 1 and the node number is padded to three digits, so 2 gives
// /dev/bus/usb/001/002 with devnum 2.
std::string UsbfsLines(int devnum) {
  char lines[128];
  std::snprintf(lines, sizeof lines, "E: DEVNAME=/dev/bus/usb/001/%03d\nA: busnum=1\nA: devnum=%d\n",
                devnum, devnum);
  return lines;
}

// Holds the mock device tree of one test. Each test declares its bed before its list, so the tree
// outlives the list that reads it.
class Testbed {
 public:
  Testbed() : testbed_(umockdev_testbed_new()) {}
  ~Testbed() { g_object_unref(testbed_); }
  bool add(const std::string& description) {
    // GLib wants the pointer to start as null; g_clear_error does nothing while it is still null.
    GError* error = nullptr;
    const bool ok = umockdev_testbed_add_from_string(testbed_, description.c_str(), &error);
    if (!ok) qWarning("umockdev: %s", error ? error->message : "?");
    g_clear_error(&error);
    return ok;
  }
  void remove(const std::string& syspath) {
    umockdev_testbed_remove_device(testbed_, ("/sys" + syspath).c_str());
  }

 private:
  UMockdevTestbed* testbed_;
};

}  // namespace

class TestUsbDeviceList : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs this first and leaves out the test functions if it fails. Without the preloaded
  // library, access to /sys would not be redirected to the test beds.
  void initTestCase() {
    QVERIFY2(qgetenv("LD_PRELOAD").contains("umockdev"), "run under umockdev-wrapper");
  }
  void displayName_data();
  void displayName();
  void emptyBedListsNothing();
  void devicesAreListedInOrderWithTheirNames();
  void namesAreTakenAsEightBitText();
  void listHoldsAtMost256();
  void reEnumerationAfterRemovalGivesShorterList();
};

// A friendly name or description of up to 255 characters is taken whole; a longer one is passed
// over, not cut, and the next candidate is tried. The path has nothing after it, so it is the one
// that gets cut.
void TestUsbDeviceList::displayName_data() {
  QTest::addColumn<QString>("friendly");
  QTest::addColumn<QString>("description");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("expected");
  const QString path = "/dev/bus/usb/001/002";
  const QString longPath = "/dev/" + QString(295, 'p');  // 300 characters
  QTest::newRow("friendly name") << "Acme Laser" << "Database" << path << "Acme Laser";
  QTest::newRow("description only") << "" << "Database Model" << path << "Database Model";
  QTest::newRow("neither: the path") << "" << "" << path << path;
  QTest::newRow("friendly of 255 fits") << QString(255, 'f') << "d" << path << QString(255, 'f');
  QTest::newRow("friendly of 256 falls to description") << QString(256, 'f') << "d" << path << "d";
  QTest::newRow("both too long: the path")
      << QString(256, 'f') << QString(300, 'd') << path << path;
  QTest::newRow("a 300-character path is cut to 255") << "" << "" << longPath << longPath.left(255);
}

void TestUsbDeviceList::displayName() {
  QFETCH(QString, friendly);
  QFETCH(QString, description);
  QFETCH(QString, path);
  QFETCH(QString, expected);
  QCOMPARE(QString::fromStdString(UsbDisplayName(friendly.toStdString(), description.toStdString(),
                                                 path.toStdString())),
           expected);
}

// With a count of 0, index 0 is as much out of range as -1; both must give an empty string.
void TestUsbDeviceList::emptyBedListsNothing() {
  Testbed bed;
  CDeviceList list(GUID_DEVINTERFACE_USB_DEVICE);
  QCOMPARE(list.Enumerate(), 0);
  QCOMPARE(list.GetCount(), 0);
  QCOMPARE(list.PathAt(-1), std::string());
  QCOMPARE(list.NameAt(-1), std::string());
  QCOMPARE(list.PathAt(0), std::string());
  QCOMPARE(std::memcmp(&list.GetInterfaceClass(), &GUID_DEVINTERFACE_USB_DEVICE,
                       sizeof(DeviceInterfaceClass)), 0);
}

void TestUsbDeviceList::devicesAreListedInOrderWithTheirNames() {
  Testbed bed;
  const std::string longName(300, 'n');
  // Eight devices give seven entries. 1-6 has neither a node nor bus numbers and drops out, while
  // the path of 1-5 is built from busnum 1 and devnum 6. 1-7 is listed by the node of the usbmisc
  // entry beneath its interface, yet named by its own strings. The product of 1-8 has 300
  // characters, over the limit of 255, so the database model takes its place.
  QVERIFY(bed.add(
      RootHub() +
      Device("1-1", UsbfsLines(2) + "A: manufacturer=Acme\nA: product=LaserJet 9\n") +
      Device("1-2", UsbfsLines(3) + "A: product=Only Product\n") +
      Device("1-3", UsbfsLines(4) +
                        "E: ID_VENDOR_FROM_DATABASE=Vendor DB\nE: ID_MODEL_FROM_DATABASE=Model DB\n") +
      Device("1-4", UsbfsLines(5)) +
      Device("1-5", "A: busnum=1\nA: devnum=6\n") +           // no DEVNAME
      Device("1-6", "A: manufacturer=Nodeless\n") +            // no node at all
      Device("1-7", UsbfsLines(8) + "A: manufacturer=Printer Co\nA: product=P-7\n") +
      "P: " + kHub + "/1-7/1-7:1.0\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\n\n"
      "P: " + kHub + "/1-7/1-7:1.0/usbmisc/lp1\nN: usb/lp1\nE: SUBSYSTEM=usbmisc\n"
      "E: DEVNAME=/dev/usb/lp1\nA: dev=180:1\n\n" +
      Device("1-8", UsbfsLines(9) + "A: product=" + longName +
                        "\nE: ID_MODEL_FROM_DATABASE=Fallback Model\n")));

  CDeviceList list(GUID_DEVINTERFACE_USB_DEVICE);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {"/dev/bus/usb/001/002", "Acme LaserJet 9"},
      {"/dev/bus/usb/001/003", "Only Product"},
      {"/dev/bus/usb/001/004", "Vendor DB Model DB"},
      {"/dev/bus/usb/001/005", "/dev/bus/usb/001/005"},
      {"/dev/bus/usb/001/006", "/dev/bus/usb/001/006"},
      {"/dev/usb/lp1", "Printer Co P-7"},
      {"/dev/bus/usb/001/009", "Fallback Model"},
  };
  // QCOMPARE returns from the test on a mismatch, so a wrong count stops it before entries are
  // compared at shifted indexes.
  QCOMPARE(list.Enumerate(), static_cast<int>(expected.size()));
  for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
    QCOMPARE(list.PathAt(i), expected[i].first);
    QCOMPARE(list.NameAt(i), expected[i].second);
  }
  QCOMPARE(list.PathAt(static_cast<int>(expected.size())), std::string());
}

// udev hands the device's strings over in UTF-8; the list's names are 8-bit
// text, one byte a character, so a name is measured in characters.
void TestUsbDeviceList::namesAreTakenAsEightBitText() {
  Testbed bed;
  std::string twoHundredUmlauts;
  // One character in two UTF-8 bytes, so the product has 200 characters but 400 bytes. Measured in
  // bytes it would be over 255 and "Fallback" would be chosen.
  for (int i = 0; i < 200; ++i) twoHundredUmlauts += "\xC3\xBC";
  QVERIFY(bed.add(RootHub() +
                  Device("1-1", UsbfsLines(2) + "A: manufacturer=M\xC3\xBCller\nA: product=Drucker \xE2\x82\xAC\n") +
                  Device("1-2", UsbfsLines(3) + "A: product=" + twoHundredUmlauts +
                                    "\nE: ID_MODEL_FROM_DATABASE=Fallback\n")));
  CDeviceList list(GUID_DEVINTERFACE_USB_DEVICE);
  QCOMPARE(list.Enumerate(), 2);
  // The umlaut becomes the single byte FC, as in Latin-1; the euro sign has no Latin-1 code and
  // turns into a question mark.
  QCOMPARE(list.NameAt(0), std::string("M\xFCller Drucker ?"));
  QCOMPARE(list.NameAt(1), std::string(200, '\xFC'));
}

void TestUsbDeviceList::listHoldsAtMost256() {
  Testbed bed;
  std::string description = RootHub();
  for (int i = 1; i <= 300; ++i) {
    char lines[128];
    std::snprintf(lines, sizeof lines, "E: DEVNAME=/dev/bus/usb/002/%03d\n", i);
    // No busnum or devnum here: DEVNAME alone must be enough for a device to be listed.
    description += Device("1-" + std::to_string(i), lines);
  }
  QVERIFY(bed.add(description));
  CDeviceList list(GUID_DEVINTERFACE_USB_DEVICE);
  // The surplus devices are dropped and the enumeration still succeeds. The last valid index is
  // MaxUsbDevices - 1; the one after it reads as empty.
  QCOMPARE(list.Enumerate(), MaxUsbDevices);
  QVERIFY(!list.PathAt(MaxUsbDevices - 1).empty());
  QCOMPARE(list.PathAt(MaxUsbDevices), std::string());
  QCOMPARE(list.NameAt(MaxUsbDevices), std::string());
}

void TestUsbDeviceList::reEnumerationAfterRemovalGivesShorterList() {
  Testbed bed;
  QVERIFY(bed.add(RootHub() + Device("1-1", UsbfsLines(2)) + Device("1-2", UsbfsLines(3)) +
                  Device("1-3", UsbfsLines(4) + "A: product=Last\n")));
  CDeviceList list(GUID_DEVINTERFACE_USB_DEVICE);
  QCOMPARE(list.Enumerate(), 3);
  QCOMPARE(list.NameAt(2), std::string("Last"));
  // The same list object is enumerated again, so its count must drop from 3 to 2 and 1-3 must move
  // from index 2 to index 1.
  bed.remove(kHub + "/1-2");
  QCOMPARE(list.Enumerate(), 2);
  QCOMPARE(list.PathAt(0), std::string("/dev/bus/usb/001/002"));
  QCOMPARE(list.PathAt(1), std::string("/dev/bus/usb/001/004"));
  QCOMPARE(list.PathAt(2), std::string());  // the table still holds the old entry
  QCOMPARE(list.NameAt(2), std::string());
}

QTEST_GUILESS_MAIN(TestUsbDeviceList)
#include "test_usb_device_list.moc"
