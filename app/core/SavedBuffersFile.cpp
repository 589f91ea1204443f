#include "SavedBuffersFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>
#include <vector>

#include "os/File.h"
#include "os/ReplaceFile.h"

namespace {

constexpr int FirstLengthWord = 5;

void PutWord(std::string& out, std::size_t offset, std::int32_t value) {
  const auto u = static_cast<std::uint32_t>(value);
  for (int i = 0; i < 4; ++i) out[offset + i] = static_cast<char>((u >> (8 * i)) & 0xFF);
}

std::int32_t GetWord(const std::uint8_t* header, int index) {
  const std::uint8_t* p = header + 4 * index;
  const std::uint32_t u = std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                          std::uint32_t(p[3]) << 24;
  return static_cast<std::int32_t>(u);
}

// Body i in file order: the twelve transmit buffers, then the three hex rows.
template <class Buffers>
auto& Body(Buffers& buffers, int i) {
  return i < 12 ? buffers.transmitBuffers[i] : buffers.hexRows[i - 12];
}

}  // namespace

std::string EncodeSavedBuffers(const SavedBuffers& buffers) {
  std::size_t total = SavedBuffersHeaderSize;
  for (int i = 0; i < SavedBodyCount; ++i) total += Body(buffers, i).size();
  std::string out(SavedBuffersHeaderSize, '\0');
  out.reserve(total);
  PutWord(out, 0, SavedBuffersMarker);
  PutWord(out, 4, SavedBodyCount);
  PutWord(out, 8, buffers.currentBuffer);
  PutWord(out, 12, buffers.currentHexRow);
  PutWord(out, 16, buffers.sendIndex);
  for (int i = 0; i < SavedBodyCount; ++i)
    PutWord(out, 4 * (FirstLengthWord + i), static_cast<std::int32_t>(Body(buffers, i).size()));
  for (int i = 0; i < SavedBodyCount; ++i) out += Body(buffers, i);
  return out;
}

void DecodeSavedBuffers(const std::uint8_t* data, std::size_t size, SavedBuffers& out) {
  std::uint8_t header[SavedBuffersHeaderSize] = {};
  const std::size_t headerBytes = std::min(size, SavedBuffersHeaderSize);
  if (headerBytes > 0) std::memcpy(header, data, headerBytes);

  SavedBuffers result;
  result.currentBuffer = GetWord(header, 2);
  result.currentHexRow = GetWord(header, 3);
  result.sendIndex = GetWord(header, 4);
  std::size_t position = headerBytes;
  for (int i = 0; i < SavedBodyCount; ++i) {
    const std::int32_t length = GetWord(header, FirstLengthWord + i);
    if (length < 0) break;  // damaged: this body and the rest stay empty
    const std::size_t take = std::min(static_cast<std::size_t>(length), size - position);
    const std::uint8_t* body = data + position;
    const void* zero = take > 0 ? std::memchr(body, 0, take) : nullptr;
    const std::size_t textLength = zero ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(zero) - body) : take;
    if (textLength > 0) Body(result, i).assign(reinterpret_cast<const char*>(body), textLength);
    position += take;
  }
  out = std::move(result);
}

int ClampStoredBufferIndex(std::int32_t stored) { return stored >= 0 && stored <= 11 ? stored : 0; }
int ClampStoredHexRowIndex(std::int32_t stored) { return stored >= 0 && stored <= 2 ? stored : 0; }
int ClampStoredSendIndex(std::int32_t stored) { return stored > 3 ? 3 : (stored < 0 ? -1 : stored); }

bool LoadSavedBuffersFile(const std::string& workFolder, SavedBuffers& out) {
  const std::string path = os::JoinPath(workFolder, SavedBuffersFileName);
  // A run killed in the moment a save named its new file leaves it behind.
  os::RemoveReplacementLeftovers(path);
  os::File file = os::File::Open(path,
                                 {os::File::Access::Read, os::File::Disposition::OpenExisting,
                                  /*exclusive=*/true, /*writeThrough=*/false, /*append=*/false,
                                  /*regularOnly=*/true});
  if (!file.IsOpen()) return false;
  const auto size = file.Size();
  if (!size) return false;
  // The header first, then only the bytes its lengths claim (never more than
  // the file holds): whatever lies behind the bodies is not read, however
  // large the file.
  std::uint8_t header[SavedBuffersHeaderSize] = {};
  const auto headerWanted = static_cast<std::size_t>(std::min<std::uint64_t>(*size, sizeof header));
  const std::int64_t headerBytes = headerWanted > 0 ? file.Read(header, headerWanted) : 0;
  if (headerBytes < 0) return false;
  std::uint64_t wanted = static_cast<std::uint64_t>(headerBytes);
  if (wanted == SavedBuffersHeaderSize) {
    for (int i = 0; i < SavedBodyCount; ++i) {
      const std::int32_t length = GetWord(header, FirstLengthWord + i);
      if (length < 0) break;  // the decoder reads no body from here on
      wanted += static_cast<std::uint64_t>(length);
    }
  }
  wanted = std::min(wanted, *size);
  try {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(wanted));
    if (headerBytes > 0) std::memcpy(bytes.data(), header, static_cast<std::size_t>(headerBytes));
    std::int64_t got = headerBytes;
    if (bytes.size() > static_cast<std::size_t>(got)) {
      const std::int64_t rest = file.Read(bytes.data() + got, bytes.size() - static_cast<std::size_t>(got));
      if (rest > 0) got += rest;  // a failed read of the bodies leaves them cut short
    }
    bytes.resize(static_cast<std::size_t>(got));
    DecodeSavedBuffers(bytes.data(), bytes.size(), out);
  } catch (const std::bad_alloc&) {
    return false;  // a file too large to hold is treated as one that does not open
  }
  return true;
}

bool SaveSavedBuffersFile(const std::string& workFolder, const SavedBuffers& buffers) {
  for (int i = 0; i < SavedBodyCount; ++i)
    if (Body(buffers, i).size() > static_cast<std::size_t>(INT32_MAX)) return false;  // no length can say it
  const std::string bytes = EncodeSavedBuffers(buffers);
  return os::ReplaceFileContents(os::JoinPath(workFolder, SavedBuffersFileName), bytes.data(), bytes.size());
}
