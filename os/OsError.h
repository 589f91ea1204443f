// Errors of the OS layer: a small status plus the kernel's own code.
// errno (or a library's code) is mapped once, where the call is made; nothing
// in this layer throws or exits.
#pragma once

#include <string>

namespace os {

enum class Status {
  Ok,
  NotFound,      // no such file or device
  Busy,          // held by another opener (lock, EBUSY)
  AccessDenied,  // permissions
  TimedOut,
  Closed,        // the far side went away
  Unsupported,   // the device or file cannot do this
  Failed,        // anything else
};

struct Error {
  Status status = Status::Ok;
  int osCode = 0;  // errno or the library's own code; 0 when none

  bool ok() const { return status == Status::Ok; }
  std::string Message() const;
};

// The status an errno value stands for.
Status StatusFromErrno(int code);
Error ErrorFromErrno(int code);

// Stores `error` in *out when out is not null; returns false so callers can
// write `return Fail(out, ...)`.
bool Fail(Error* out, Error error);

}  // namespace os
