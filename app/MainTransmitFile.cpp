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

// The file's bytes up to its first zero byte, its end, a read error (the
// bytes read so far count) or `limit` bytes, whichever comes first.
QByteArray ReadTextUpToZero(os::File& file, std::size_t limit) {
  constexpr std::size_t Chunk = 1 << 16;
  QByteArray text;
  std::vector<char> chunk(Chunk);
  while (static_cast<std::size_t>(text.size()) < limit) {
    const std::size_t wanted = std::min(Chunk, limit - static_cast<std::size_t>(text.size()));
    const std::int64_t got = file.Read(chunk.data(), wanted);
    if (got <= 0) break;
    const std::size_t length = qstrnlen(chunk.data(), static_cast<std::size_t>(got));
    text.append(chunk.data(), static_cast<qsizetype>(length));
    if (length < static_cast<std::size_t>(got) || static_cast<std::size_t>(got) < wanted) break;
  }
  return text;
}

}  // namespace

void TFormMain::OpenFile1Click(QObject*) {
  const std::optional<QString> chosen = Dialogs().OpenFileName();
  if (!chosen) return;
  os::File file = os::File::Open(chosen->toStdString(),
                                 {os::File::Access::Read, os::File::Disposition::OpenExisting, /*exclusive=*/true,
                                  /*writeThrough=*/false, /*append=*/false, /*regularOnly=*/true});
  if (!file.IsOpen()) return;
  const qsizetype room = std::max<qsizetype>(0, RichEditTText->MaxLength() - RichEditTText->CharacterCount());
  // A text that would not fit in the view is refused whole, rather than cut
  // somewhere the user cannot see. Only the text before the first zero byte
  // counts, so the file is read up to that byte, or until the text has more
  // characters than the room: a character takes at most two bytes (CR LF),
  // so 2 × room + 1 bytes without a zero byte can never fit.
  const std::size_t enough = 2 * static_cast<std::size_t>(room) + 1;
  const QByteArray text = ReadTextUpToZero(file, enough);
  file.Close();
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
