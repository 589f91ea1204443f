// The serial port's state (flag, lamp, switch, settings text, modem lamps)
// and the USB device chosen in the combo box, opened through the reader.
#include "Main.h"
#include "app/core/SerialSettingsText.h"
#include "os/UsbDevice.h"
#include "toolkit/Colors.h"
#include "toolkit/Latin1.h"

void TFormMain::SetComState(bool open) {
  // The flag comes first: moving the switch runs its handler, which reads it.
  ComOpen = open;
  ShapeCom->setBrushColor(open ? clLime : clRed);
  RadioGroupRs232Switch->setItemIndex(open ? 0 : 1);
}

void TFormMain::CloseComHandle() {
  CloseSerialPort(ComHandle);
  ComHandle = nullptr;
}

void TFormMain::OpenComPortAndShowState() {
  if (OpenSerialPort(ComHandle, ComSetting)) {
    SetComState(true);
  } else {
    ShowMessage("Open COM port Error");
    SetComState(false);
  }
}

void TFormMain::ShowComSetting(const SerialSettings& setting) {
  const std::string text = ComOpen ? SerialSettingsText(setting) : std::string();
  StatusBar1->SetPanelText(1, FromLatin1(QByteArray::fromStdString(text)));
}

void TFormMain::ShowModemStatus() {
  const std::uint32_t status = GetModemStatus(ComHandle);
  ShapeCTS->setBrushColor(status & MS_CTS_ON ? clLime : clRed);
  ShapeDSR->setBrushColor(status & MS_DSR_ON ? clLime : clRed);
  ShapeRI->setBrushColor(status & MS_RING_ON ? clRed : clLime);  // the ring lamp runs the other way
  ShapeCD->setBrushColor(status & MS_RLSD_ON ? clLime : clRed);
}

void TFormMain::RefreshUsbList() {
  const int n = UsbDevices.Enumerate();
  ComboBoxUSB->clear();
  ComboBoxUSB->setEditText(QString());
  for (int i = 0; i < n; ++i) ComboBoxUSB->addItem(FromLatin1(QByteArray::fromStdString(UsbDevices.NameAt(i))));
  ComboBoxUSB->setCurrentIndex(n - 1);
}

int TFormMain::SelectedUsbIndex() const {
  // A typed text that matches no entry selects none.
  const int index = ComboBoxUSB->currentIndex();
  if (index >= 0 && ComboBoxUSB->itemText(index) == ComboBoxUSB->currentText()) return index;
  return ComboBoxUSB->findText(ComboBoxUSB->currentText(), Qt::MatchExactly);
}

void TFormMain::CloseUsbPort() {
  UsbReader->Suspend();
  if (UsbDeviceHandle device = UsbReader->DeviceHandle()) {
    os::CloseUsbDevice(device);
    UsbReader->SetDeviceHandle(nullptr);
  }
}

bool TFormMain::OpenUsbPort() {
  CloseUsbPort();
  const std::string path = UsbDevices.PathAt(SelectedUsbIndex());
  UsbDeviceHandle device = os::OpenUsbDevice(path);
  if (device == nullptr) {
    ShowMessage(" Open USB Port Error");
    UsbOpen = false;
    return false;
  }
  UsbReader->SetDeviceHandle(device);
  UsbReader->SetPriority(ThreadPriority::Lowest);
  UsbReader->Resume();
  UsbOpen = true;
  return true;
}
