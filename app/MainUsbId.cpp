// "Get USB" lists the devices again; "Get Usb ID" reads the selected
// printer's IEEE 1284 device ID into the ID box, with up to four tries.
#include <chrono>

#include "Main.h"
#include "os/UsbDevice.h"
#include "toolkit/Latin1.h"

inline constexpr int DeviceIdTries = 4;
inline constexpr std::size_t DeviceIdReplySize = 255;
// Some printers never answer the request, and the window waits on it. The
// limit holds for the whole command, all tries together, so that a stalled
// device freezes the window for two seconds and not four times as long; a
// device that fails at once still gets its four tries.
inline constexpr int DeviceIdTimeoutMs = 2000;

void TFormMain::ButtonGetUSBClick(QObject*) { RefreshUsbList(); }

void TFormMain::Button1Click(QObject*) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(DeviceIdTimeoutMs);
  for (int attempt = 1; attempt <= DeviceIdTries; ++attempt) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) break;  // a query without a limit would wait for ever
    const std::string path = UsbDevices.PathAt(SelectedUsbIndex());
    unsigned char reply[DeviceIdReplySize] = {};
    std::size_t got = 0;
    bool answered = false;
    // Opening shares a device that a USB send holds open.
    if (UsbDeviceHandle device = os::OpenUsbDevice(path)) {
      answered = os::QueryUsbDeviceId(device, reply, sizeof reply, &got, static_cast<int>(left));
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
