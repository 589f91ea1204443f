// "&Open File" appends a file's text to the transmit view; "Save
// &Transmissive File" writes the view's text to a file. Both are silent on
// every failure.
#include <algorithm>
#include <vector>

#include "Main.h"

namespace {

// The characters a text takes in the transmit view, where a line break (CR LF,
// LF or a lone CR) counts one.
qsizetype ViewCharacters(const QByteArray& text) { return text.size() - text.count("\r\n"); }

}  // namespace

void TFormMain::OpenFile1Click(QObject*) {
  const std::optional<QString> chosen = Dialogs().OpenFileName();
  if (!chosen) return;
  os::File file = os::File::Open(chosen->toStdString(), {os::File::Access::Read, os::File::Disposition::OpenExisting,
                                                         /*exclusive=*/true, /*writeThrough=*/false});
  if (!file.IsOpen()) return;
  const std::uint64_t size = file.Size().value_or(0);
  const qsizetype room = std::max<qsizetype>(0, RichEditTText->MaxLength() - RichEditTText->CharacterCount());
  // A text that would not fit in the view is refused whole, rather than cut
  // somewhere the user cannot see. Every character takes one byte of the file
  // and at most two, so a file of more than twice the room is not even read.
  if (size > 2 * static_cast<std::uint64_t>(room)) return;
  std::vector<char> block(static_cast<std::size_t>(size) + 1, '\0');
  const std::int64_t got = file.Read(block.data(), static_cast<std::size_t>(size));
  file.Close();
  // A short read (only a read error gives one) contributes what was read.
  if (got <= 0) return;
  const QByteArray text(block.data(), static_cast<qsizetype>(qstrnlen(block.data(), static_cast<std::size_t>(got))));
  if (text.isEmpty() || ViewCharacters(text) > room) return;
  RichEditTText->SetText(RichEditTText->Text() + text);
}

void TFormMain::SaveTransmitedFile1Click(QObject*) {
  const std::optional<QString> chosen = Dialogs().SaveFileName(lastSaveName_);
  if (!chosen) return;
  lastSaveName_ = *chosen;
  os::File file = os::File::Open(chosen->toStdString(), {os::File::Access::ReadWrite,
                                                         os::File::Disposition::CreateAlways,
                                                         /*exclusive=*/true, /*writeThrough=*/true});
  if (!file.IsOpen()) return;
  // The view's own text, edits since the last buffer switch included.
  const QByteArray text = RichEditTText->Text();
  file.Write(text.constData(), static_cast<std::size_t>(text.size()));
  file.Close();
}
