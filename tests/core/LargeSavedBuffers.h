// A "Save.dat" content large enough that its save takes a while: twelve
// buffers of `textSize` bytes each, filled with `fill`, three short hex rows.
#pragma once

#include <cstddef>
#include <string>

#include "app/core/SavedBuffersFile.h"

inline SavedBuffers LargeSavedBuffers(char fill, std::size_t textSize) {
  SavedBuffers buffers;
  buffers.currentBuffer = fill % 12;
  buffers.currentHexRow = 1;
  buffers.sendIndex = 2;
  for (std::string& text : buffers.transmitBuffers) text.assign(textSize, fill);
  for (std::string& row : buffers.hexRows) row = std::string("1B 40 ") + fill;
  return buffers;
}
