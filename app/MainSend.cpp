// The three send commands, "Cancel Transmit", the dispatcher and the transfer
// frame that every send path opens and closes.
#include <limits>
#include <vector>

#include "Main.h"
#include "app/core/HexRow.h"
#include "toolkit/Latin1.h"
#include "toolkit/ProcessMessages.h"

void TFormMain::ButtonSendDataClick(QObject*) {
  // The command keeps its own copy: edits made while it sends change nothing.
  const QByteArray text = RichEditTText->SelLength() > 0 ? RichEditTText->SelectedText() : RichEditTText->Text();
  CancelTransmit = false;
  // The focus goes back to the view whatever the outcome, a socket error that
  // leaves the TCP path for the exception display included.
  struct FocusBack {
    TransmitView* view;
    ~FocusBack() { view->setFocus(); }
  } focusBack{RichEditTText};
  TransmitData(static_cast<std::int32_t>(text.size()), reinterpret_cast<const std::uint8_t*>(text.constData()));
}

void TFormMain::ButtonSendFileClick(QObject*) {
  const std::optional<QString> chosen = Dialogs().OpenFileName();
  if (!chosen) return;
  os::File file = os::File::Open(chosen->toStdString(),
                                 {os::File::Access::Read, os::File::Disposition::OpenExisting, /*exclusive=*/true,
                                  /*writeThrough=*/false, /*append=*/false, /*regularOnly=*/true});
  if (!file.IsOpen()) {
    ShowMessage("Open file Error!!!");
    return;
  }
  const std::uint64_t size = file.Size().value_or(0);
  if (size > static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max())) {
    // One send counts its bytes in 32 bits; a larger file would be cut short.
    file.Close();
    ShowMessage("File too large to send");
    return;
  }
  std::vector<std::uint8_t> block(static_cast<std::size_t>(size) + 1);
  const std::int64_t got = file.Read(block.data(), static_cast<std::size_t>(size));
  file.Close();
  // A read error sends only the bytes that were read.
  const std::int32_t count = got < 0 ? 0 : static_cast<std::int32_t>(got);
  CancelTransmit = false;
  TransmitData(count, block.data());
}

void TFormMain::ButtonSendHexDataClick(QObject*) {
  const QByteArray row = EditHexData->Text();
  std::uint8_t buffer[HexDataSize];
  const int count = ParseHexData(row.toStdString(), buffer);
  CancelTransmit = false;
  TransmitData(count, buffer);
}

void TFormMain::ButtonCancelClick(QObject*) { CancelTransmit = true; }

int TFormMain::ParseHexData(std::string text, std::uint8_t* buffer) { return ::ParseHexData(text, buffer); }

std::uint8_t TFormMain::HexToByte(const char* twoChars) { return ::HexToByte(twoChars); }

void TFormMain::TransmitData(std::int32_t count, const std::uint8_t* bytes) {
  switch (RadioGroupSend->itemIndex()) {
    case PortParallel: TransmitParallel(count, bytes); break;
    case PortRs232: TransmitRs232(count, bytes); break;
    case PortUsb: TransmitUsb(count, bytes); break;
    case PortTcp: TransmitTcp(count, bytes); break;
    default: break;  // no link chosen: nothing happens
  }
}

void TFormMain::OpenTransferFrame() {
  ButtonCancel->setEnabled(true);
  ButtonSendData->setEnabled(false);
  ButtonSendFile->setEnabled(false);
  ButtonSendHexData->setEnabled(false);
  StatusBar1->SetPanelText(0, "Transmit data...");
}

void TFormMain::CloseTransferFrame() {
  ButtonCancel->setEnabled(false);
  ButtonSendData->setEnabled(true);
  ButtonSendFile->setEnabled(true);
  ButtonSendHexData->setEnabled(true);
}

void TFormMain::SetProgressText(std::int64_t sent, std::int64_t total) {
  EditTLength->SetText(QByteArray::number(static_cast<qlonglong>(sent)) + '/' +
                       QByteArray::number(static_cast<qlonglong>(total)));
}

bool TFormMain::CancelCheck() {
  // A full pass after each block: the poll's tick and the user's clicks come
  // from the platform, which the cheap pump of the display step looks at only
  // every so many calls.
  ProcessMessagesFully();
  return CancelTransmit;
}
