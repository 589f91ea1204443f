/*
 * Gives the mode the receive log is opened with and reads an open log into one block, taken from a
 * replaceable allocator kept in a function-local static.
 */
#include "ReceiveLogFile.h"

#include <new>
#include <utility>

namespace {

std::function<std::vector<std::uint8_t>(std::size_t)>& BlockAllocator() {
  static std::function<std::vector<std::uint8_t>(std::size_t)> allocate;
  return allocate;
}

}  // namespace

os::File::Mode ReceiveLogMode(os::File::Disposition disposition) {
  return {os::File::Access::ReadWrite, disposition, /*exclusive=*/true, /*writeThrough=*/true, /*append=*/true,
          /*regularOnly=*/true};
}

std::optional<std::vector<std::uint8_t>> ReadWholeReceiveLog(os::File& log) {
  const std::optional<std::uint64_t> size = log.Size();
  if (!size || *size > 0xFFFFFFFFull) return std::nullopt;
  std::vector<std::uint8_t> block;
  try {
    // The extra byte keeps the request above zero: an empty log asks for 1 byte, and the size
    // check below expects that spare byte.
    const std::size_t bytes = static_cast<std::size_t>(*size) + 1;
    block = BlockAllocator() ? BlockAllocator()(bytes) : std::vector<std::uint8_t>(bytes);
  } catch (const std::bad_alloc&) {
    return std::nullopt;
  }
  if (block.size() <= *size || !log.SeekToStart()) return std::nullopt;
  const std::int64_t got = log.Read(block.data(), static_cast<std::size_t>(*size));
  // A failed read gives an empty block, not nullopt.
  block.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return block;
}

void SetReceiveLogBlockAllocatorForTesting(std::function<std::vector<std::uint8_t>(std::size_t)> allocate) {
  BlockAllocator() = std::move(allocate);
}
