// "Receive.tmp": how the receive log is opened, and how the start-up load
// reads it whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "os/File.h"

// Read and write, no sharing, write-through, and every write at the end of
// the log whatever a read or a failed load did with the position. Only a
// regular file (or a link to one) is a log; created when missing with
// OpenAlways, emptied with CreateAlways.
os::File::Mode ReceiveLogMode(os::File::Disposition disposition);

// The whole log from its first byte, for the start-up load; nothing when its
// size cannot be had, does not fit a 32-bit count, or no block that large can
// be had. A short read gives the bytes read. Only reads move the position.
std::optional<std::vector<std::uint8_t>> ReadWholeReceiveLog(os::File& log);

// For tests: replaces how the load's block is allocated (a replacement may
// throw std::bad_alloc); an empty function restores the plain allocation.
void SetReceiveLogBlockAllocatorForTesting(std::function<std::vector<std::uint8_t>(std::size_t)> allocate);
