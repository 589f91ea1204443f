// The RS232 switch and the two serial setup commands, against
// pseudo-terminals standing in for COM1 and COM2.
#include <fcntl.h>
#include <sys/file.h>
#include <termios.h>
#include <unistd.h>

#include <QTest>
#include <functional>
#include <memory>

#include "app/Rs232Setup.h"
#include "os/Termios2Speed.h"
#include "serial/PtyPeer.h"
#include "support/MainWindowFixture.h"
#include "toolkit/Colors.h"
#include "toolkit/RadioGroup.h"
#include "window-link/SetupWindowAnswer.h"
#include "windows/ModalWatchdog.h"

namespace {

// What a second opener of the pty's slave sees of the line settings.
struct LineSeen {
  std::uint32_t speed = 0;
  bool twoStopBits = false;
};

LineSeen LineOf(const PtyPeer& peer) {
  LineSeen seen;
  const int fd = ::open(peer.slavePath().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return seen;
  if (auto speeds = os::ReadLineSpeeds(fd)) seen.speed = speeds->output;
  termios t{};
  if (::tcgetattr(fd, &t) == 0) seen.twoStopBits = (t.c_cflag & CSTOPB) != 0;
  ::close(fd);
  return seen;
}

QByteArray SettingsBytes(const SerialSettings& s) {
  return QByteArray(reinterpret_cast<const char*>(&s), sizeof s);
}

// The seven group selections of a setup window, as a record.
SerialSettings Shown(const TFormRs232Setup& w) {
  auto at = [](const RadioGroup* g) { return static_cast<std::uint8_t>(g->itemIndex()); };
  return {at(w.RadioGroupRSCom),     at(w.RadioGroupRsBaudRate), at(w.RadioGroupRsDataBit),
          at(w.RadioGroupRsParity),  at(w.RadioGroupRsStopBit),  at(w.RadioGroupRsHardHs),
          at(w.RadioGroupRsSoftHs)};
}

// Runs `step` once from the event queue as soon as `ready` holds, asking
// again at every delivery of posted events (which a send or display step lets
// run between its bytes). Stops asking when it goes out of scope.
class WhenReady {
 public:
  WhenReady(std::function<bool()> ready, std::function<void()> step)
      : alive_(std::make_shared<bool>(true)) {
    Ask(alive_, std::move(ready), std::move(step));
  }
  ~WhenReady() { *alive_ = false; }
  WhenReady(const WhenReady&) = delete;
  WhenReady& operator=(const WhenReady&) = delete;

 private:
  static void Ask(std::shared_ptr<bool> alive, std::function<bool()> ready, std::function<void()> step) {
    QMetaObject::invokeMethod(
        qApp,
        [alive, ready, step] {
          if (!*alive) return;
          if (ready()) {
            *alive = false;
            step();
          } else {
            Ask(alive, ready, step);
          }
        },
        Qt::QueuedConnection);
  }

  std::shared_ptr<bool> alive_;
};

// The bytes the progress text counts as sent.
int SentSoFar(TFormMain& window) { return window.EditTLength->Text().split('/').value(0).toInt(); }

// The two setup commands: the button shows the port closed at once, the menu
// item only once the reopen has its result.
enum class Command { Button, MenuItem };

void Run(TFormMain& window, Command command) {
  if (command == Command::Button)
    window.ButtonRS232->click();
  else
    window.Rs232Setup1->trigger();
}

void AddCommandColumn() {
  QTest::addColumn<Command>("command");
  QTest::newRow("button") << Command::Button;
  QTest::newRow("menu item") << Command::MenuItem;
}

constexpr SerialSettings Fast115200TwoStop{0, 11, 1, 0, 2, 0, 0};
const QString Fast115200TwoStopText = QStringLiteral("COM1 115200,N,8,2 None ");

}  // namespace

Q_DECLARE_METATYPE(Command)

class TestSerialLink : public QObject {
  Q_OBJECT
 private slots:
  void init();

  void switchIgnoresItemMatchingThePort_data();
  void switchIgnoresItemMatchingThePort();
  void switchOffAndOnReopensWithSettingsInMemory();
  void switchOnAfterFailedStartLeavesPanelEmpty();
  void switchDoesNothingWhileBusy_data();
  void switchDoesNothingWhileBusy();
  void switchOnThatCannotOpenShowsMessageOnce();
  void peerGoneWhileReceivingIsShownClosedUntilSwitchedOnAgain();

  void setupCancelReopensWithSettingsFromFile_data();
  void setupCancelReopensWithSettingsFromFile();
  void setupWhilePortClosedOpensIt_data();
  void setupWhilePortClosedOpensIt();
  void setupAfterSettingsFileDeletedUsesDefaults();
  void setupWithSettingsFileHeldElsewhere();
  void setupWithPortThatCannotOpen_data();
  void setupWithPortThatCannotOpen();
  void setupDuringRs232SendCarriesSendOnThroughNewPort();
  void setupDuringRs232SendWhoseReopenFailsHoldsTheSend();
  void setupInsideDisplayStepLetsNoSecondTickBegin();
};

void TestSerialLink::init() { qRegisterMetaType<Command>(); }

void TestSerialLink::switchIgnoresItemMatchingThePort_data() {
  QTest::addColumn<bool>("open");
  QTest::newRow("ON while open") << true;
  QTest::newRow("OFF while closed") << false;
}

void TestSerialLink::switchIgnoresItemMatchingThePort() {
  QFETCH(bool, open);
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& window = fixture.Start();
  QVERIFY(window.ComOpen);
  if (!open) window.RadioGroupRs232Switch->setItemIndex(1);
  QCOMPARE(window.ComOpen, open);
  const ComPortHandle handle = window.ComHandle;
  const QString panel = window.StatusBar1->PanelText(1);

  // The handler as a click on the item already selected would run it.
  window.RadioGroupRs232SwitchClick(window.RadioGroupRs232Switch);
  QCOMPARE(window.ComOpen, open);
  QCOMPARE(window.ComHandle, handle);
  QCOMPARE(window.ShapeCom->brushColor(), open ? clLime : clRed);
  QCOMPARE(window.StatusBar1->PanelText(1), panel);
  QVERIFY(fixture.dialogs.messages.isEmpty());
}

void TestSerialLink::switchOffAndOnReopensWithSettingsInMemory() {
  MainWindowFixture fixture;
  fixture.folder.write("Varnolt.dat", SettingsBytes(Fast115200TwoStop));
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& window = fixture.Start();
  window.CheckBoxRs232Enable->setChecked(true);
  QVERIFY(window.ComOpen);
  QCOMPARE(window.StatusBar1->PanelText(1), Fast115200TwoStopText);

  window.RadioGroupRs232Switch->setItemIndex(1);
  QVERIFY(!window.ComOpen);
  QCOMPARE(window.ShapeCom->brushColor(), clRed);
  // The switch reads neither the file nor anything but the record in memory.
  fixture.folder.write("Varnolt.dat", SettingsBytes(DefaultSerialSettings));
  window.ComSetting.BaudIndex = 8;  // 38400
  QVERIFY(peer.send("stale"));      // sent while nobody had the port open
  QTest::qWait(50);

  window.RadioGroupRs232Switch->setItemIndex(0);
  QVERIFY(window.ComOpen);
  QCOMPARE(window.ShapeCom->brushColor(), clLime);
  QCOMPARE(LineOf(peer).speed, 38400u);
  QVERIFY(LineOf(peer).twoStopBits);
  QCOMPARE(window.StatusBar1->PanelText(1), Fast115200TwoStopText);
  QVERIFY(fixture.dialogs.messages.isEmpty());

  // The open purged what was waiting; what comes now is read.
  QVERIFY(peer.send("fresh"));
  QTRY_VERIFY_WITH_TIMEOUT(window.RichEditRText->Text().contains("fresh"), 3000);
  QVERIFY(!window.RichEditRText->Text().contains("stale"));
  QCOMPARE(fixture.folder.read("Varnolt.dat"), SettingsBytes(DefaultSerialSettings));
}

void TestSerialLink::switchOnAfterFailedStartLeavesPanelEmpty() {
  MainWindowFixture fixture;
  TFormMain& window = fixture.Start();  // COM1 missing: the port stays closed
  QCOMPARE(fixture.dialogs.messages, QStringList{"Open COM port Error"});
  PtyPeer peer(fixture.folder.path(), "COM1");

  window.RadioGroupRs232Switch->setItemIndex(0);
  QVERIFY(window.ComOpen);
  QCOMPARE(window.RadioGroupRs232Switch->itemIndex(), 0);
  QCOMPARE(window.StatusBar1->PanelText(1), QString());
  QCOMPARE(fixture.dialogs.messages.size(), 1);
  QVERIFY(!fixture.folder.exists("Varnolt.dat"));
}

void TestSerialLink::switchDoesNothingWhileBusy_data() {
  QTest::addColumn<bool>("open");
  QTest::newRow("OFF while open") << true;
  QTest::newRow("ON while closed") << false;
}

void TestSerialLink::switchDoesNothingWhileBusy() {
  QFETCH(bool, open);
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& window = fixture.Start();
  if (!open) window.RadioGroupRs232Switch->setItemIndex(1);
  QCOMPARE(window.ComOpen, open);

  window.Busy = true;
  window.RadioGroupRs232Switch->setItemIndex(open ? 1 : 0);
  window.Busy = false;
  QCOMPARE(window.ComOpen, open);
  QCOMPARE(window.ShapeCom->brushColor(), open ? clLime : clRed);
  QVERIFY(fixture.dialogs.messages.isEmpty());
  if (open) {  // still the same working port
    window.CheckBoxRs232Enable->setChecked(true);
    QVERIFY(peer.send("alive"));
    QTRY_VERIFY_WITH_TIMEOUT(window.RichEditRText->Text().contains("alive"), 3000);
  }
}

void TestSerialLink::switchOnThatCannotOpenShowsMessageOnce() {
  MainWindowFixture fixture;
  auto peer = std::make_unique<PtyPeer>(fixture.folder.path(), "COM1");
  TFormMain& window = fixture.Start();
  window.RadioGroupRs232Switch->setItemIndex(1);
  peer.reset();  // COM1 is gone
  fixture.LinkComPort(1, "/nonexistent/serial-port");
  const QString panel = window.StatusBar1->PanelText(1);

  window.RadioGroupRs232Switch->setItemIndex(0);
  QCOMPARE(fixture.dialogs.messages, QStringList{"Open COM port Error"});
  QCOMPARE(window.RadioGroupRs232Switch->itemIndex(), 1);
  QCOMPARE(window.ShapeCom->brushColor(), clRed);
  QVERIFY(!window.ComOpen);
  QCOMPARE(window.StatusBar1->PanelText(1), panel);
}

void TestSerialLink::peerGoneWhileReceivingIsShownClosedUntilSwitchedOnAgain() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& window = fixture.Start();
  QVERIFY(window.ComOpen);
  const QString panel = window.StatusBar1->PanelText(1);
  QVERIFY(peer.send("before"));
  QTRY_COMPARE_WITH_TIMEOUT(window.ReceivedBytes, 6, 3000);

  // The device is unplugged: the poll marks the port closed, as at the log
  // limit, with no message and the settings text kept.
  peer.vanish();
  QTRY_VERIFY_WITH_TIMEOUT(!window.ComOpen, 3000);
  QCOMPARE(window.ComHandle, nullptr);
  QCOMPARE(window.ShapeCom->brushColor(), clRed);
  QCOMPARE(window.RadioGroupRs232Switch->itemIndex(), 1);
  QCOMPARE(window.StatusBar1->PanelText(1), panel);
  QVERIFY(fixture.dialogs.messages.isEmpty());
  // The last refresh of the modem lamps saw no line raised.
  QCOMPARE(window.ShapeCTS->brushColor(), clRed);
  QCOMPARE(window.ShapeDSR->brushColor(), clRed);
  QCOMPARE(window.ShapeRI->brushColor(), clLime);
  QCOMPARE(window.ShapeCD->brushColor(), clRed);

  // Plugged in again (a new device node behind COM1) and switched ON.
  QVERIFY(peer.returnAsNewPty());
  window.RadioGroupRs232Switch->setItemIndex(0);
  QVERIFY(window.ComOpen);
  QVERIFY(fixture.dialogs.messages.isEmpty());
  QVERIFY(peer.send("after"));
  QTRY_COMPARE_WITH_TIMEOUT(window.ReceivedBytes, 11, 3000);
  QCOMPARE(fixture.folder.read("Receive.tmp"), QByteArray("beforeafter"));
  QCOMPARE(window.ShapeCD->brushColor(), clLime);
}

void TestSerialLink::setupCancelReopensWithSettingsFromFile_data() { AddCommandColumn(); }

void TestSerialLink::setupCancelReopensWithSettingsFromFile() {
  QFETCH(Command, command);
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& window = fixture.Start();
  window.CheckBoxRs232Enable->setChecked(true);
  QVERIFY(window.ComOpen);
  QCOMPARE(LineOf(peer).speed, 9600u);
  // Another record in the file, longer than seven bytes.
  fixture.folder.write("Varnolt.dat", SettingsBytes(Fast115200TwoStop) + QByteArray(3, '\x09'));

  ModalWatchdog watchdog;
  SerialSettings shown{};
  bool pollRanUnderWindow = false;
  SetupWindowAnswer answer(SetupWindowAnswer::Button::Cancel, [&](TFormRs232Setup& w) {
    shown = Shown(w);
    // The port stays open with its old settings and the poll goes on.
    peer.send("under");
    pollRanUnderWindow = QTest::qWaitFor([&] { return window.RichEditRText->Text().contains("under"); }, 3000);
    w.RadioGroupRsBaudRate->setItemIndex(0);  // changed, then cancelled
  });
  Run(window, command);

  QCOMPARE(answer.answered(), 1);
  QVERIFY(!watchdog.fired());
  QVERIFY(FormRs232Setup == nullptr);
  QCOMPARE(shown, Fast115200TwoStop);
  QVERIFY(pollRanUnderWindow);
  QCOMPARE(window.ComSetting, Fast115200TwoStop);
  QVERIFY(window.ComOpen);
  QCOMPARE(window.ShapeCom->brushColor(), clLime);
  QCOMPARE(window.RadioGroupRs232Switch->itemIndex(), 0);
  QCOMPARE(LineOf(peer).speed, 115200u);
  QVERIFY(LineOf(peer).twoStopBits);
  QCOMPARE(window.StatusBar1->PanelText(1), Fast115200TwoStopText);
  QCOMPARE(fixture.folder.read("Varnolt.dat"), SettingsBytes(Fast115200TwoStop));
  QVERIFY(window.Timer1->isActive());
  QVERIFY(fixture.dialogs.messages.isEmpty());
}

void TestSerialLink::setupWhilePortClosedOpensIt_data() { AddCommandColumn(); }

void TestSerialLink::setupWhilePortClosedOpensIt() {
  QFETCH(Command, command);
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& window = fixture.Start();
  window.RadioGroupRs232Switch->setItemIndex(1);
  QVERIFY(!window.ComOpen);

  ModalWatchdog watchdog;
  SetupWindowAnswer answer(SetupWindowAnswer::Button::Set,
                           [](TFormRs232Setup& w) { w.RadioGroupRsBaudRate->setItemIndex(7); });  // 19200
  Run(window, command);

  QCOMPARE(answer.answered(), 1);
  QVERIFY(window.ComOpen);
  QCOMPARE(window.RadioGroupRs232Switch->itemIndex(), 0);
  QCOMPARE(window.ShapeCom->brushColor(), clLime);
  QCOMPARE(LineOf(peer).speed, 19200u);
  QCOMPARE(window.StatusBar1->PanelText(1), QStringLiteral("COM1 19200,N,8,1 RTS "));
  SerialSettings expected = DefaultSerialSettings;
  expected.BaudIndex = 7;
  QCOMPARE(fixture.folder.read("Varnolt.dat"), SettingsBytes(expected));
  QVERIFY(fixture.dialogs.messages.isEmpty());
}

void TestSerialLink::setupAfterSettingsFileDeletedUsesDefaults() {
  MainWindowFixture fixture;
  fixture.folder.write("Varnolt.dat", SettingsBytes(Fast115200TwoStop));
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& window = fixture.Start();
  QCOMPARE(LineOf(peer).speed, 115200u);
  QVERIFY(QFile::remove(fixture.folder.file("Varnolt.dat")));

  ModalWatchdog watchdog;
  SerialSettings shown{};
  SetupWindowAnswer answer(SetupWindowAnswer::Button::Cancel, [&](TFormRs232Setup& w) { shown = Shown(w); });
  window.ButtonRS232->click();

  QCOMPARE(shown, DefaultSerialSettings);
  QCOMPARE(window.ComSetting, DefaultSerialSettings);
  QVERIFY(window.ComOpen);
  QCOMPARE(LineOf(peer).speed, 9600u);
  QVERIFY(!LineOf(peer).twoStopBits);
  QCOMPARE(window.StatusBar1->PanelText(1), QStringLiteral("COM1 9600,N,8,1 RTS "));
  QCOMPARE(fixture.folder.read("Varnolt.dat"), SettingsBytes(DefaultSerialSettings));
}

void TestSerialLink::setupWithSettingsFileHeldElsewhere() {
  MainWindowFixture fixture;
  fixture.folder.write("Varnolt.dat", SettingsBytes(Fast115200TwoStop));
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& window = fixture.Start();
  // Another program holds the file without sharing: it can be neither read
  // nor written, and nothing says so.
  const int holder = ::open(fixture.folder.file("Varnolt.dat").toLocal8Bit().constData(), O_RDONLY);
  QVERIFY(holder >= 0);
  QCOMPARE(::flock(holder, LOCK_EX | LOCK_NB), 0);

  ModalWatchdog watchdog;
  SerialSettings shown{};
  SetupWindowAnswer answer(SetupWindowAnswer::Button::Set, [&](TFormRs232Setup& w) {
    shown = Shown(w);
    w.RadioGroupRsBaudRate->setItemIndex(7);  // 19200
  });
  window.ButtonRS232->click();
  ::close(holder);

  QCOMPARE(shown, DefaultSerialSettings);
  QVERIFY(window.ComOpen);
  QCOMPARE(LineOf(peer).speed, 19200u);
  QCOMPARE(window.StatusBar1->PanelText(1), QStringLiteral("COM1 19200,N,8,1 RTS "));
  QCOMPARE(fixture.folder.read("Varnolt.dat"), SettingsBytes(Fast115200TwoStop));
  QVERIFY(fixture.dialogs.messages.isEmpty());
}

void TestSerialLink::setupWithPortThatCannotOpen_data() {
  QTest::addColumn<Command>("command");
  QTest::addColumn<QColor>("lampDuringMessage");
  QTest::addColumn<int>("switchDuringMessage");
  QTest::newRow("button: shown closed at once") << Command::Button << clRed << 1;
  QTest::newRow("menu item: shown open until the result") << Command::MenuItem << clLime << 0;
}

void TestSerialLink::setupWithPortThatCannotOpen() {
  QFETCH(Command, command);
  QFETCH(QColor, lampDuringMessage);
  QFETCH(int, switchDuringMessage);
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  fixture.LinkComPort(5, "/nonexistent/serial-port");  // never the machine's own ttyS4
  TFormMain& window = fixture.Start();
  QVERIFY(window.ComOpen);

  QColor lamp;
  int switchItem = -2;
  bool timerRan = true;
  ComPortHandle handleDuringMessage = reinterpret_cast<ComPortHandle>(0x1);
  fixture.dialogs.onMessage = [&](const QString&) {
    lamp = window.ShapeCom->brushColor();
    switchItem = window.RadioGroupRs232Switch->itemIndex();
    timerRan = window.Timer1->isActive();
    // The old port is closed: the window holds no handle to it, although
    // the menu item still shows the port open. A tick that comes under the
    // message (the message runs queued messages) reaches no freed port.
    handleDuringMessage = window.ComHandle;
    window.Timer1Timer(window.Timer1);
  };
  ModalWatchdog watchdog;
  SetupWindowAnswer answer(SetupWindowAnswer::Button::Set,
                           [](TFormRs232Setup& w) { w.RadioGroupRSCom->setItemIndex(4); });
  Run(window, command);

  QCOMPARE(fixture.dialogs.messages, QStringList{"Open COM port Error"});
  QCOMPARE(lamp, lampDuringMessage);
  QCOMPARE(switchItem, switchDuringMessage);
  QVERIFY(!timerRan);
  QCOMPARE(handleDuringMessage, nullptr);
  QVERIFY(!window.ComOpen);
  QCOMPARE(window.ComHandle, nullptr);
  QCOMPARE(window.ShapeCom->brushColor(), clRed);
  QCOMPARE(window.RadioGroupRs232Switch->itemIndex(), 1);
  QCOMPARE(window.StatusBar1->PanelText(1), QString());
  QCOMPARE(window.ComSetting.ComIndex, std::uint8_t{4});
  QCOMPARE(fixture.folder.read("Varnolt.dat").at(0), '\x04');
  QVERIFY(window.Timer1->isActive());
}

void TestSerialLink::setupDuringRs232SendCarriesSendOnThroughNewPort() {
  MainWindowFixture fixture;
  PtyPeer first(fixture.folder.path(), "COM1");
  PtyPeer second(fixture.folder.path(), "COM2");
  TFormMain& window = fixture.Start();
  QVERIFY(window.ComOpen);
  // Long enough that the send lets messages run several times on the way,
  // short enough that what goes to COM2 fits its buffer unread.
  QByteArray text;
  for (int i = 0; i < 8000; ++i) text.append(static_cast<char>('A' + i % 26));
  window.RichEditTText->SetText(text);
  window.RadioGroupSend->setItemIndex(PortRs232);

  // A quarter into the send, "RS232 Setup" moves the port to COM2.
  QByteArray beforeMove;
  ModalWatchdog watchdog;
  SetupWindowAnswer answer(SetupWindowAnswer::Button::Set, [&](TFormRs232Setup& w) {
    beforeMove = first.drain(100);  // taken before the reopen can purge it
    w.RadioGroupRSCom->setItemIndex(1);
  });
  bool ranDuringSend = false;
  WhenReady quarterThrough([&] { return SentSoFar(window) >= 2000; },
                           [&] {
                             ranDuringSend = !window.ButtonSendData->isEnabled();
                             window.ButtonRS232->click();
                           });
  window.ButtonSendData->click();

  QVERIFY(ranDuringSend);
  QCOMPARE(answer.answered(), 1);
  QCOMPARE(window.StatusBar1->PanelText(0), QStringLiteral("Transmit data finished"));
  QCOMPARE(window.EditTLength->Text(), QByteArray("8000/8000"));
  // Every byte once, in order: the first part through COM1, the rest through COM2.
  QVERIFY(beforeMove.size() >= 2000 && beforeMove.size() < text.size());
  QCOMPARE(beforeMove, text.left(beforeMove.size()));
  QCOMPARE(second.receive(static_cast<int>(text.size() - beforeMove.size())), text.mid(beforeMove.size()));
  QVERIFY(first.drain(50).isEmpty());
  QCOMPARE(window.StatusBar1->PanelText(1), QStringLiteral("COM2 9600,N,8,1 RTS "));
  QVERIFY(fixture.dialogs.messages.isEmpty());
}

void TestSerialLink::setupDuringRs232SendWhoseReopenFailsHoldsTheSend() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  fixture.LinkComPort(5, "/nonexistent/serial-port");
  TFormMain& window = fixture.Start();
  window.RichEditTText->SetText(QByteArray(8000, 'z'));
  window.RadioGroupSend->setItemIndex(PortRs232);

  ModalWatchdog watchdog;
  QByteArray beforeMove;
  SetupWindowAnswer answer(SetupWindowAnswer::Button::Set, [&](TFormRs232Setup& w) {
    beforeMove = peer.drain(100);
    w.RadioGroupRSCom->setItemIndex(4);  // COM5 cannot be opened
  });
  // With the port closed the send writes nothing and waits; Cancel ends it.
  fixture.dialogs.onMessage = [&](const QString&) {
    QTimer::singleShot(100, [&] { window.ButtonCancel->click(); });
  };
  WhenReady quarterThrough([&] { return SentSoFar(window) >= 2000; },
                           [&] { window.ButtonRS232->click(); });
  window.ButtonSendData->click();

  QCOMPARE(fixture.dialogs.messages, QStringList{"Open COM port Error"});
  QVERIFY(!window.ComOpen);
  QVERIFY(beforeMove.size() >= 2000 && beforeMove.size() < 8000);
  QCOMPARE(beforeMove, QByteArray(beforeMove.size(), 'z'));
  // The byte whose attempts the cancel stopped counts as sent.
  QCOMPARE(window.EditTLength->Text(), QByteArray::number(beforeMove.size() + 1) + "/8000");
  QVERIFY(window.ButtonSendData->isEnabled());
  QVERIFY(peer.drain(50).isEmpty());
}

void TestSerialLink::setupInsideDisplayStepLetsNoSecondTickBegin() {
  MainWindowFixture fixture;
  PtyPeer peer(fixture.folder.path(), "COM1");
  TFormMain& window = fixture.Start();
  window.CheckBoxRs232Enable->setChecked(true);

  // The block's count is taken before its bytes are formatted: a count with
  // empty views means the display step is under way.
  const QByteArray block(2000, 'x');
  auto inDisplayStep = [&] { return window.ReceivedBytes > 0 && window.RichEditRText->Length() == 0; };
  bool timerStoppedUnderWindow = false;
  bool viewsEmptyUnderWindow = false;
  bool timerActiveAfterCommand = true;
  ModalWatchdog watchdog;
  SetupWindowAnswer answer(SetupWindowAnswer::Button::Cancel, [&](TFormRs232Setup&) {
    QTest::qWait(60);  // three intervals of the poll
    timerStoppedUnderWindow = !window.Timer1->isActive();
    viewsEmptyUnderWindow = window.RichEditRText->Length() == 0;
  });
  WhenReady duringDisplay(inDisplayStep, [&] {
    window.ButtonRS232->click();
    timerActiveAfterCommand = window.Timer1->isActive();
  });
  QVERIFY(peer.send(block));

  QTRY_COMPARE_WITH_TIMEOUT(answer.answered(), 1, 5000);
  QTRY_COMPARE_WITH_TIMEOUT(window.RichEditRText->Text(), block, 5000);
  QVERIFY(timerStoppedUnderWindow);
  QVERIFY(viewsEmptyUnderWindow);
  QVERIFY(!timerActiveAfterCommand);
  QVERIFY(window.ComOpen);
  // The tick restarted the timer when it ended, and the poll goes on.
  QTRY_VERIFY(window.Timer1->isActive());
  QVERIFY(peer.send("next"));
  QTRY_VERIFY_WITH_TIMEOUT(window.RichEditRText->Text().endsWith("next"), 3000);
}

QTEST_MAIN(TestSerialLink)
#include "test_serial_link.moc"
