// The parallel send path: the chosen LPT port is opened for this one transfer
// and handed the whole block in one blocking write.
#include "Main.h"
#include "os/DeviceNames.h"

static std::string ParallelDevice(int itemIndex) {
  const std::string name = "LPT" + std::to_string(itemIndex + 1);
  return os::ResolveDeviceName(name, "/dev/lp" + std::to_string(itemIndex));
}

void TFormMain::TransmitParallel(std::int32_t count, const std::uint8_t* bytes) {
  const int item = RadioGroupParallel->itemIndex();
  os::File port;
  if (item >= 0) {
    port = os::File::Open(ParallelDevice(item), {os::File::Access::ReadWrite, os::File::Disposition::OpenExisting,
                                                 /*exclusive=*/true, /*writeThrough=*/false});
  }
  if (!port.IsOpen()) {
    ShowMessage(" Open Parallel Error");
    return;
  }
  OpenTransferFrame();
  std::size_t written = 0;
  const bool ok = port.Write(bytes, static_cast<std::size_t>(count), &written);
  if (!ok || written != static_cast<std::size_t>(count)) ShowMessage("Transmit data from parallel error!!! ");
  CloseTransferFrame();
  port.Close();
  SetProgressText(count, count);
  StatusBar1->SetPanelText(0, "Transmit data finished");
}
