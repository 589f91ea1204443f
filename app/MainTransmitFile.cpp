// "&Open File" appends a file's text to the transmit view; "Save
// &Transmissive File" writes the view's text to a file.
#include <limits>
#include <vector>

#include "Main.h"

inline constexpr std::uint64_t TransmitViewMaxLength = 10485760;

void TFormMain::OpenFile1Click(QObject*) {
  const std::optional<QString> chosen = Dialogs().OpenFileName();
  if (!chosen) return;
  os::File file = os::File::Open(chosen->toStdString(), {os::File::Access::Read, os::File::Disposition::OpenExisting,
                                                         /*exclusive=*/true, /*writeThrough=*/false});
  if (!file.IsOpen()) return;
  const std::uint64_t size = file.Size().value_or(0);
  const QByteArray current = RichEditTText->Text();
  if (size + static_cast<std::uint64_t>(current.size()) > TransmitViewMaxLength) {
    // The view holds 10 MiB at most; a file that would not fit is refused
    // whole rather than cut somewhere the user cannot see.
    ShowMessage("File too large for the transmit text");
    return;
  }
  std::vector<char> block(static_cast<std::size_t>(size) + 1, '\0');
  const std::int64_t got = file.Read(block.data(), static_cast<std::size_t>(size));
  file.Close();
  if (got <= 0) return;
  const QByteArray text(block.data(), static_cast<qsizetype>(qstrnlen(block.data(), static_cast<std::size_t>(got))));
  if (text.isEmpty()) return;
  RichEditTText->SetText(current + text);
}

void TFormMain::SaveTransmitedFile1Click(QObject*) {
  const std::optional<QString> chosen = Dialogs().SaveFileName(lastSaveName_);
  if (!chosen) return;
  lastSaveName_ = *chosen;
  os::File file = os::File::Open(chosen->toStdString(), {os::File::Access::ReadWrite,
                                                         os::File::Disposition::CreateAlways,
                                                         /*exclusive=*/true, /*writeThrough=*/true});
  if (!file.IsOpen()) return;
  const QByteArray text = RichEditTText->Text();
  file.Write(text.constData(), static_cast<std::size_t>(text.size()));
  file.Close();
}
