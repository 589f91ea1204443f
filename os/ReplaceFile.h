// Replacing a file's whole content so that a crash or a full disk never
// leaves neither the old nor the new version: the new bytes go to a fresh
// file beside it, reach the disk, and are then renamed over the old one.
#pragma once

#include <cstddef>
#include <string>

#include "OsError.h"

namespace os {

// Writes n bytes as the new content of `path`. Fails with Status::Busy, and
// writes nothing, while another opener holds an exclusive flock on the
// existing file (the lock the exclusive os::File modes take). On any failure
// the existing file is untouched and no temporary file is left behind.
bool ReplaceFileContents(const std::string& path, const void* data, std::size_t n, Error* error = nullptr);

}  // namespace os
