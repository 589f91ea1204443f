// The main window's life: construction in its fixed order, the close handler,
// "E&xit", the destructor, activation, and the serial settings file methods.
#include <QCloseEvent>
#include <QMetaObject>

#include "Main.h"
#include "app/core/ReceiveLogFile.h"
#include "app/core/SerialSettingsFile.h"
#include "os/DeviceNames.h"
#include "toolkit/ProcessMessages.h"

TFormMain* FormMain = nullptr;
CDeviceList UsbDevices(GUID_DEVINTERFACE_USB_DEVICE);
UsbThread* UsbReader = nullptr;

TFormMain::TFormMain(QWidget* owner) : QMainWindow(owner) {
  FormMain = this;
  setupUi(this);
  ApplyLayoutSettings();
  Timer1 = new QTimer(this);
  Timer1->setInterval(20);
  ConnectHandlers();

  Busy = true;  // until the end of construction the RS232 switch's handler does nothing
  move(60, 60);
  // The file dialogs open in the current directory of the moment (Dialogs()).
  GetWorkFolder();
  LoadComSetting(ComSetting);
  OpenComPortAndShowState();
  ShowComSetting(ComSetting);
  RefreshUsbList();
  ReceivedBytes = 0;
  ReceivedLines = 0;
  ReceiveLogPath = os::JoinPath(WorkFolder, ReceiveLogFileName);
  ReceiveLogHandle = os::File::Open(ReceiveLogPath, ReceiveLogMode(os::File::Disposition::OpenAlways));
  if (!ReceiveLogHandle.IsOpen() && ComOpen) {
    CloseComHandle();
    SetComState(false);
  }
  CancelTransmit = false;
  CurrentBuffer = 0;
  CurrentHexRow = 0;
  for (std::string& text : TransmitBuffers) text.clear();
  for (std::string& text : HexRows) text.clear();
  Timer1->start();
  Busy = false;
  UsbOpen = false;
  UsbReader = new UsbThread(/*createSuspended=*/true);
  UsbReader->SetDeviceHandle(nullptr);
  TcpReceiveCount = 0;
}

TFormMain::~TFormMain() {
  CloseUsbPort();
  delete UsbReader;  // ends the reader's thread and waits for it
  UsbReader = nullptr;
  if (ComOpen) CloseComHandle();  // a window destroyed without closing
  ComOpen = false;
  if (FormMain == this) FormMain = nullptr;
}

void TFormMain::GetWorkFolder() {
  WorkFolder = os::CurrentDirectory();
  // An unreadable current directory: the state files stay relative to it
  // rather than landing in the file system's root.
  if (WorkFolder.empty()) WorkFolder.assign(1, '.');
  // COMn and LPTn entries are looked up where the program started, whatever
  // folder a file dialog moves the current directory to later.
  os::SetDeviceNameFolder(WorkFolder);
}

void TFormMain::LoadComSetting(SerialSettings& setting) { LoadSerialSettingsFile(WorkFolder, setting); }

bool TFormMain::SaveComSetting(SerialSettings& setting) { return SaveSerialSettingsFile(WorkFolder, setting); }

void TFormMain::FormClose(QObject*) {
  Timer1->stop();
  closed_ = true;
  CancelTransmit = true;
  for (int pass = 0; pass < 10; ++pass) ProcessMessagesFully();
  if (ComOpen) {
    CloseComHandle();
    SetComState(false);
  }
  if (ReceiveLogHandle.IsOpen()) ReceiveLogHandle.Close();
}

void TFormMain::Exit1Click(QObject*) {
  CloseUsbPort();
  close();
}

void TFormMain::closeEvent(QCloseEvent* event) {
  bool canClose = true;
  FormCloseQuery(this, canClose);
  if (!canClose) {
    event->ignore();
    return;
  }
  FormClose(this);
  event->accept();
}

bool TFormMain::event(QEvent* event) {
  switch (event->type()) {
    case QEvent::WindowActivate:
      FormActivate(this);
      break;
    case QEvent::Show:
      // Some desktops never activate a window shown without a window manager;
      // the saved state is loaded all the same once the window is up.
      if (!activatedOnce_) {
        QMetaObject::invokeMethod(
            this, [this] { if (!activatedOnce_) FormActivate(this); }, Qt::QueuedConnection);
      }
      break;
    default:
      break;
  }
  return QMainWindow::event(event);
}

void TFormMain::FormActivate(QObject*) {
  if (!activatedOnce_) {
    activatedOnce_ = true;  // activations during the load only apply the font
    // The old log is shown before any tick: the load lets messages run, and a
    // tick in it would show new bytes ahead of the old ones. It holds the
    // tick's guard, so commands that restart the timer leave that to it.
    TickScope tick(*this);
    LoadSaveData();
  }
  ApplyFontToViews();
}
