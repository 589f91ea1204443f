// Twelve transmit texts and three hex rows, one of each in its editor; a
// switch stores the editor's text and shows the chosen entry.
#include "Main.h"

void TFormMain::RadioGroupSelectClick(QObject*) {
  const int index = RadioGroupSelect->itemIndex();
  // Unchanged index: nothing moves (the load selects items this way).
  if (index == CurrentBuffer || index < 0) return;
  TransmitBuffers[CurrentBuffer] = RichEditTText->Text().toStdString();
  RichEditTText->SetText(QByteArray::fromStdString(TransmitBuffers[index]));
  CurrentBuffer = index;
}

void TFormMain::RadioGroupHexDataClick(QObject*) {
  const int index = RadioGroupHexData->itemIndex();
  if (index == CurrentHexRow || index < 0) return;
  HexRows[CurrentHexRow] = EditHexData->Text().toStdString();
  EditHexData->SetText(QByteArray::fromStdString(HexRows[index]));
  CurrentHexRow = index;
}

void TFormMain::ClearTransmissive1Click(QObject*) {
  for (std::string& text : TransmitBuffers) text.clear();
  for (std::string& text : HexRows) text.clear();
  RichEditTText->SetText(QByteArray());
  EditHexData->SetText(QByteArray());
}
