// "Save.dat": written when the user confirms leaving, loaded at the first
// activation together with the receive log.
#include <vector>

#include "Main.h"
#include "app/core/SavedBuffersFile.h"

void TFormMain::FormCloseQuery(QObject*, bool& canClose) {
  Busy = true;
  if (!Dialogs().AskYesNo("Do you want to exit?", "Look")) {
    canClose = false;
    Busy = false;
    return;
  }
  TransmitBuffers[CurrentBuffer] = RichEditTText->Text().toStdString();
  HexRows[CurrentHexRow] = EditHexData->Text().toStdString();
  SavedBuffers saved;
  saved.currentBuffer = CurrentBuffer;
  saved.currentHexRow = CurrentHexRow;
  saved.sendIndex = RadioGroupSend->itemIndex();
  saved.transmitBuffers = TransmitBuffers;
  saved.hexRows = HexRows;
  // Nothing is reported when the file cannot be written; the window closes.
  SaveSavedBuffersFile(WorkFolder, saved);
}

void TFormMain::LoadSaveData() {
  SavedBuffers saved;
  saved.transmitBuffers = TransmitBuffers;
  saved.hexRows = HexRows;
  LoadSavedBuffersFile(WorkFolder, saved);  // missing file: texts as they are, indices 0
  TransmitBuffers = saved.transmitBuffers;
  HexRows = saved.hexRows;
  // Fields first, then the groups: their handlers find them equal and move no text.
  CurrentBuffer = ClampStoredBufferIndex(saved.currentBuffer);
  RadioGroupSelect->setItemIndex(CurrentBuffer);
  CurrentHexRow = ClampStoredHexRowIndex(saved.currentHexRow);
  RadioGroupHexData->setItemIndex(CurrentHexRow);
  RadioGroupSend->setItemIndex(ClampStoredSendIndex(saved.sendIndex));
  RichEditTText->SetText(QByteArray::fromStdString(TransmitBuffers[CurrentBuffer]));
  EditHexData->SetText(QByteArray::fromStdString(HexRows[CurrentHexRow]));

  if (!ReceiveLogHandle.IsOpen()) return;
  const std::optional<std::uint64_t> size = ReceiveLogHandle.Size();
  if (!size || *size > 0xFFFFFFFFull) return;
  std::vector<std::uint8_t> block;
  try {
    block.resize(static_cast<std::size_t>(*size) + 1);
  } catch (const std::bad_alloc&) {
    return;  // the log is not shown; the rest of the load stands
  }
  ReceiveLogHandle.SeekToStart();
  const std::int64_t got = ReceiveLogHandle.Read(block.data(), static_cast<std::size_t>(*size));
  ReceiveLogHandle.SeekToEnd();
  ShowReceived(got > 0 ? static_cast<std::uint32_t>(got) : 0, block.data());
}
