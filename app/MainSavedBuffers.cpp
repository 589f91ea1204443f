// "Save.dat": written when the user confirms leaving, loaded at the first
// activation together with the receive log.
#include <vector>

#include "Main.h"
#include "app/core/ReceiveLogFile.h"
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
  // A log too large to load, or without memory for it, is not shown; the
  // rest of the load stands, and the log's appends are untouched by this.
  const std::optional<std::vector<std::uint8_t>> log = ReadWholeReceiveLog(ReceiveLogHandle);
  if (!log) return;
  ShowReceived(static_cast<std::uint32_t>(log->size()), log->data());
}
