// Appending a large display block to a receive view a slice at a time, with
// the queued messages run between slices, so that the window goes on
// answering while a whole log goes in. What the view ends up holding is what
// one append of the whole block would leave.
#include <algorithm>
#include <cstring>

#include "Main.h"
#include "app/core/ViewTrim.h"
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

}  // namespace

bool TFormMain::AppendToView(ReceiveView& view, const char* bytes, qsizetype n, bool linesEndAtLfOnly) {
  if (SliceEnd(bytes, 0, n) == n) {
    view.Append(bytes, n);
    return true;
  }
  const qsizetype skip = DroppedFromBlock(bytes, n, view.MaxLength(), linesEndAtLfOnly);
  return AppendInSlices(view, bytes + skip, n - skip, /*replacesOldText=*/skip > 0);
}

bool TFormMain::AppendInSlices(ReceiveView& view, const char* bytes, qsizetype n, bool replacesOldText) {
  if (replacesOldText) view.Clear();  // one append of the whole block would drop it all
  // The display step runs inside a tick, or inside the start-up load that
  // holds the tick's guard: no other block reaches the view meanwhile.
  qsizetype expected = view.Length();
  for (qsizetype done = 0; done < n;) {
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
