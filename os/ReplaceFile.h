// Replacing a file's whole content so that a crash or a full disk never
// leaves neither the old nor the new version: the new bytes go to an unnamed
// file in the same folder, reach the disk, are given a name and renamed over
// the old one.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "OsError.h"

namespace os {

// Writes n bytes as the new content of `path`:
//  - a symbolic link is written through: the link stays and its target is
//    replaced, in the target's folder;
//  - the new file gets the old file's permissions, and its owner and group
//    where the process may set them;
//  - when no file can be created in that folder but the old file may be
//    written, it is emptied and rewritten in place (no longer safe, but the
//    bytes are not lost);
//  - no temporary file outlives the call; one left by a process killed in
//    the moment between naming it and the rename is removed by
//    RemoveReplacementLeftovers.
// Fails, writing nothing, while another opener holds an exclusive flock on
// the existing file (the lock the exclusive os::File modes take), when the
// path leads to anything but a regular file (a dangling link included), or
// when the old file has no write permission bit (for root as well). On any
// failure before the rename the existing file is untouched.
bool ReplaceFileContents(const std::string& path, const void* data, std::size_t n, Error* error = nullptr);

// Removes the temporary files that replacements of `path` by processes that
// no longer run have left in its folder.
void RemoveReplacementLeftovers(const std::string& path);

// The steps of a replacement, in the order they happen.
enum class ReplaceStep {
  TemporaryCreated,  // the new file exists, unnamed where the system allows
  Written,           // the new bytes, permissions and owner are in it
  Flushed,           // ... and on the disk
  Named,             // it has a temporary name beside the target
  Replacing,         // about to be renamed over the target
  Renamed,           // it has replaced the target
  RewrittenInPlace,  // no file could be created: the old one was rewritten
};

// For tests: called at each step while the replacement is stopped there.
void SetReplaceStepObserverForTesting(std::function<void(ReplaceStep)> observer);

}  // namespace os
