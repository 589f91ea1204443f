// Feeds arbitrary bytes to the "Save.dat" decoder and checks what any file
// must give: texts made only of the file's bytes, without zero bytes, and a
// result that survives encoding and decoding unchanged. The same bytes then
// go through the loader as a real "Save.dat", which reads only the header and
// the bodies it claims: it must give what the decoder gave.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "FuzzFolder.h"
#include "app/core/SavedBuffersFile.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

template <class F>
void ForEachText(const SavedBuffers& b, F&& f) {
  for (const auto& t : b.transmitBuffers) f(t);
  for (const auto& t : b.hexRows) f(t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  SavedBuffers decoded;
  DecodeSavedBuffers(data, size, decoded);

  const std::string_view input(reinterpret_cast<const char*>(data), size);
  std::size_t total = 0;
  ForEachText(decoded, [&](const std::string& text) {
    Require(text.find('\0') == std::string::npos, "a text holds a zero byte");
    Require(text.empty() || input.find(text) != std::string_view::npos, "a text holds bytes not in the file");
    total += text.size();
  });
  Require(total <= (size > SavedBuffersHeaderSize ? size - SavedBuffersHeaderSize : 0),
          "the texts hold more bytes than the bodies");

  const std::string encoded = EncodeSavedBuffers(decoded);
  SavedBuffers again;
  DecodeSavedBuffers(reinterpret_cast<const std::uint8_t*>(encoded.data()), encoded.size(), again);
  Require(again.currentBuffer == decoded.currentBuffer && again.currentHexRow == decoded.currentHexRow &&
              again.sendIndex == decoded.sendIndex,
          "the indices change on a round trip");
  Require(again.transmitBuffers == decoded.transmitBuffers && again.hexRows == decoded.hexRows,
          "the texts change on a round trip");

  const int buffer = ClampStoredBufferIndex(decoded.currentBuffer);
  const int hexRow = ClampStoredHexRowIndex(decoded.currentHexRow);
  const int send = ClampStoredSendIndex(decoded.sendIndex);
  Require(buffer >= 0 && buffer <= 11 && hexRow >= 0 && hexRow <= 2 && send >= -1 && send <= 3,
          "a clamped index is out of range");

  WriteFuzzFile(SavedBuffersFileName, data, size);
  SavedBuffers loaded;
  loaded.transmitBuffers[3] = "left over";  // every text is replaced
  Require(LoadSavedBuffersFile(FuzzFolder(), loaded), "a regular file does not load");
  Require(loaded.currentBuffer == decoded.currentBuffer && loaded.currentHexRow == decoded.currentHexRow &&
              loaded.sendIndex == decoded.sendIndex,
          "the loader's indices differ from the decoder's");
  Require(loaded.transmitBuffers == decoded.transmitBuffers && loaded.hexRows == decoded.hexRows,
          "the loader's texts differ from the decoder's");
  return 0;
}
