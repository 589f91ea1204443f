/*
 * Maps errno values to a few statuses and errors to text, keeping the raw code beside the status
 * so that the message can be more exact.
 */
#include "OsError.h"

#include <cerrno>
#include <cstring>

namespace os {

Status StatusFromErrno(int code) {
  switch (code) {
    case 0: return Status::Ok;
    case ENOENT:
    case ENODEV:
    case ENXIO: return Status::NotFound;
    case EBUSY:
    // On Linux EWOULDBLOCK equals EAGAIN, so it also ends here; a case of its own would be a
    // duplicate label.
    case EAGAIN: return Status::Busy;
    case EACCES:
    case EPERM:
    case EROFS: return Status::AccessDenied;
    case ETIMEDOUT: return Status::TimedOut;
    case EIO:
    case EPIPE:
    case ECONNRESET: return Status::Closed;
    case ENOTTY:
    case ENOTSUP:
    case EINVAL: return Status::Unsupported;
    default: return Status::Failed;
  }
}

Error ErrorFromErrno(int code) { return Error{StatusFromErrno(code), code}; }

bool Fail(Error* out, Error error) {
  if (out) *out = error;
  return false;
}

std::string Error::Message() const {
  // The code outranks the status: Busy with EAGAIN gives the system's text for EAGAIN, not "busy".
  if (osCode != 0) return std::strerror(osCode);
  switch (status) {
    case Status::Ok: return "ok";
    case Status::NotFound: return "not found";
    case Status::Busy: return "busy";
    case Status::AccessDenied: return "access denied";
    case Status::TimedOut: return "timed out";
    case Status::Closed: return "closed";
    case Status::Unsupported: return "unsupported";
    case Status::Failed: return "failed";
  }
  return "failed";
}

}  // namespace os
