// The USB send path: the chosen device is opened afresh, written in blocks of
// 64 bytes through the reader, and left open so its replies keep arriving.
#include <algorithm>

#include "Main.h"

inline constexpr int UsbProgressBlocks = 16;

void TFormMain::TransmitUsb(std::int32_t count, const std::uint8_t* bytes) {
  if (!OpenUsbPort()) return;
  OpenTransferFrame();
  std::int32_t remaining = count;
  std::int32_t sent = 0;
  int blocks = 0;
  const std::uint8_t* next = bytes;
  while (remaining > 0) {
    const int length = std::min<std::int32_t>(remaining, UsbBlockSize);
    const int written = UsbReader->WriteBlock(next, length);
    remaining -= length;
    next += length;
    sent += length;
    if (written != length) {
      ShowMessage("Transmit data from USB error!!! ");
      break;
    }
    if (++blocks == UsbProgressBlocks) {
      blocks = 0;
      SetProgressText(sent, count);
    }
    if (CancelCheck()) break;
  }
  CloseTransferFrame();
  SetProgressText(sent, count);
  StatusBar1->SetPanelText(0, "Transmit data finished");
}
