// "Get USB" lists the devices again; "Get Usb ID" reads the selected
// printer's IEEE 1284 device ID into the ID box, with up to four tries.
#include "Main.h"
#include "os/UsbDevice.h"
#include "toolkit/Latin1.h"

inline constexpr int DeviceIdTries = 4;
inline constexpr std::size_t DeviceIdReplySize = 255;
// Some printers never answer the request; the window must not hang on them.
inline constexpr int DeviceIdTimeoutMs = 2000;

void TFormMain::ButtonGetUSBClick(QObject*) { RefreshUsbList(); }

void TFormMain::Button1Click(QObject*) {
  for (int attempt = 1; attempt <= DeviceIdTries; ++attempt) {
    const std::string path = UsbDevices.PathAt(SelectedUsbIndex());
    unsigned char reply[DeviceIdReplySize] = {};
    std::size_t got = 0;
    bool answered = false;
    // Opening shares a device that a USB send holds open.
    if (UsbDeviceHandle device = os::OpenUsbDevice(path)) {
      answered = os::QueryUsbDeviceId(device, reply, sizeof reply, &got, DeviceIdTimeoutMs);
      os::CloseUsbDevice(device);
    }
    if (answered) {
      // The text follows the two length bytes, up to the first zero byte.
      QByteArray id;
      for (std::size_t i = 2; i < got && reply[i] != 0; ++i) id.append(static_cast<char>(reply[i]));
      EditDeviceIO->SetText(id);
      return;
    }
  }
  EditDeviceIO->SetText("Get USB ID Fail !!");
}
