// Appending a large display block to a receive view a slice at a time, with
// the queued messages run between slices, so that the window goes on
// answering while a whole log goes in. What the view ends up holding is what
// one append of the whole block would leave.
#include <algorithm>
#include <cstring>

#include "Main.h"
#include "toolkit/ProcessMessages.h"

namespace {

// A few milliseconds of a view's append work on this kind of machine: its
// cost goes with the bytes and with the lines.
constexpr qsizetype AppendSliceSize = 512 * 1024;
constexpr qsizetype AppendSliceLines = 16 * 1024;

// The end of the slice that starts at `from`: at most AppendSliceSize bytes
// (and a CR's LF) and AppendSliceLines line feeds. A CR LF pair stays in one
// slice, so that no slice ends in what could be read as a lone CR.
qsizetype SliceEnd(const char* bytes, qsizetype from, qsizetype n) {
  qsizetype limit = std::min(n, from + AppendSliceSize);
  if (limit < n && bytes[limit - 1] == '\r' && bytes[limit] == '\n') ++limit;
  qsizetype lines = 0;
  for (qsizetype i = from; i < limit; ++i)
    if (bytes[i] == '\n' && ++lines == AppendSliceLines) return i + 1;
  return limit;
}

// How many leading bytes of the block one append of the whole block would
// drop, together with all of the old text; 0 when that is not certain. (The
// cut lies in the block only when the block alone passes the maximum, and
// then the old text goes whatever its length.) The
// view drops whole lines from the top, or the oldest characters of a line
// that alone passes the maximum. A position just after an LF starts a line
// whatever else ends lines in the view; with `linesEndAtLfOnly` nothing else
// does, so a longer line is known to be cut exactly at the limit.
qsizetype DroppedFromBlock(const char* bytes, qsizetype n, qsizetype max, bool linesEndAtLfOnly) {
  const qsizetype cut = n - max;  // the fewest bytes of the block to drop
  if (cut <= 0) return 0;
  qsizetype lineStart = -1;  // of the line that holds the cut, when it starts in the block
  for (qsizetype i = cut; i > 0; --i) {
    if (bytes[i - 1] == '\n') {
      lineStart = i;
      break;
    }
  }
  if (!linesEndAtLfOnly || lineStart == cut) return std::max<qsizetype>(lineStart, 0);
  const void* lf = std::memchr(bytes + cut, '\n', static_cast<std::size_t>(n - cut));
  const qsizetype next = lf ? static_cast<const char*>(lf) - bytes + 1 : n;
  // A line that starts before the block is longer still than its part here.
  if (next - std::max<qsizetype>(lineStart, 0) > max) return cut;
  return std::max<qsizetype>(lineStart, 0);
}

}  // namespace

bool TFormMain::AppendToView(ReceiveView& view, const char* bytes, qsizetype n, bool linesEndAtLfOnly) {
  if (SliceEnd(bytes, 0, n) == n) {
    view.Append(bytes, n);
    return true;
  }
  const qsizetype skip = DroppedFromBlock(bytes, n, view.MaxLength(), linesEndAtLfOnly);
  if (skip > 0) view.Clear();  // the old text would go whole
  // The display step runs inside a tick, or inside the start-up load that
  // holds the tick's guard: no other block reaches the view meanwhile.
  qsizetype expected = view.Length();
  for (qsizetype done = skip; done < n;) {
    if (view.Length() != expected) return false;  // "Clear" ran meanwhile: it comes after this block
    const qsizetype end = SliceEnd(bytes, done, n);
    view.Append(bytes + done, end - done);
    done = end;
    expected = view.Length();
    // The view may draw between slices: its scroll bar appears (and its rows
    // are laid out for the narrower width) while it holds little. The last
    // slice is followed by messages too, before the caller's next work.
    view.ScrollToBottom();
    view.EndUpdate();
    ProcessMessagesFully();  // input and timers too, not only posted events
    view.BeginUpdate();
  }
  return view.Length() == expected;
}
