// "Clear" empties the receive log, the views and the counters; "Save" and
// "Save &Received File" copy the log byte for byte to a chosen file.
#include <vector>

#include "Main.h"
#include "app/core/ReceiveLogFile.h"

void TFormMain::ButtonClearClick(QObject*) {
  ReceivedBytes = 0;
  ReceivedLines = 0;
  EditRLength->SetText("0");
  EditRLine->SetText("0");
  RichEditRText->Clear();
  RichEditRNum->Clear();
  Timer1->stop();
  ReceiveLogHandle.Close();
  ReceiveLogHandle = os::File::Open(ReceiveLogPath, ReceiveLogMode(os::File::Disposition::CreateAlways));
  // Inside a tick's display step the running tick restarts the timer itself.
  if (!tickRunning_ && !closed_) Timer1->start();
}

void TFormMain::ButtonSaveClick(QObject*) {
  const std::optional<QString> chosen = Dialogs().SaveFileName(lastSaveName_);
  if (!chosen) return;
  lastSaveName_ = *chosen;
  os::File copy = os::File::Open(chosen->toStdString(), {os::File::Access::ReadWrite,
                                                         os::File::Disposition::CreateAlways,
                                                         /*exclusive=*/true, /*writeThrough=*/true});
  if (!copy.IsOpen()) {
    StatusBar1->SetPanelText(0, "Save received file error!!!");
    return;
  }
  // A log that is not open copies as an empty file.
  const std::uint64_t size = ReceiveLogHandle.IsOpen() ? ReceiveLogHandle.Size().value_or(0) : 0;
  std::vector<std::uint8_t> block(static_cast<std::size_t>(size) + 1);
  std::int64_t got = 0;
  if (size > 0) {
    ReceiveLogHandle.SeekToStart();
    got = ReceiveLogHandle.Read(block.data(), static_cast<std::size_t>(size));
  }
  if (got > 0) copy.Write(block.data(), static_cast<std::size_t>(got));
  ReceiveLogHandle.SeekToEnd();
  copy.Close();
}

void TFormMain::SaveReceivedFile1Click(QObject* sender) { ButtonSaveClick(sender); }
