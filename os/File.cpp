#include "File.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <utility>

namespace os {

File::~File() { Close(); }

File::File(File&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

File& File::operator=(File&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

namespace {

bool IsReadOnlyFile(const struct stat& st) {
  return S_ISREG(st.st_mode) && (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
}

// Opens a path that must lead to a regular file. A path that is something
// else is refused before the open, so that no device is opened (and no FIFO
// waited on) for a state file; the caller checks the descriptor again, as the
// path may change in between. A missing file is created only by O_EXCL, which
// never follows a link: a dangling link is refused, not created through.
int OpenRegularFile(const std::string& path, int flags, bool create) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
      if (!S_ISREG(st.st_mode)) {
        errno = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        return -1;
      }
      const int fd = ::open(path.c_str(), flags);
      if (fd >= 0 || errno != ENOENT) return fd;
      continue;  // removed in between: look again
    }
    if (errno != ENOENT || !create) return -1;
    const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
    // Created in between, or a dangling link: look again once.
  }
  errno = ENOENT;
  return -1;
}

}  // namespace

File File::Open(const std::string& path, Mode mode, Error* error) {
  // Every open is made without blocking, so that neither a FIFO without a
  // peer nor a terminal waiting for its carrier can hold it; the descriptor
  // is made blocking again once it is open.
  int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
  flags |= mode.access == Access::ReadWrite ? O_RDWR : O_RDONLY;
  if (mode.writeThrough) flags |= O_DSYNC;
  if (mode.append) flags |= O_APPEND;
  if (path.empty()) {
    Fail(error, Error{Status::NotFound, ENOENT});
    return File();
  }
  const bool create = mode.disposition != Disposition::OpenExisting;
  int fd = -1;
  if (mode.regularOnly) {
    fd = OpenRegularFile(path, flags, create);
  } else {
    fd = ::open(path.c_str(), flags | (create ? O_CREAT : 0), 0666);
  }
  if (fd < 0) {
    Fail(error, ErrorFromErrno(errno));
    return File();
  }
  File file(fd);
  struct stat opened {};
  if (::fstat(fd, &opened) != 0) {
    Fail(error, ErrorFromErrno(errno));
    return File();
  }
  // A folder opens for reading here, but is no file to read or write.
  if (S_ISDIR(opened.st_mode)) {
    Fail(error, ErrorFromErrno(EISDIR));
    return File();
  }
  if (mode.regularOnly && !S_ISREG(opened.st_mode)) {
    Fail(error, ErrorFromErrno(EINVAL));
    return File();
  }
  const int status = ::fcntl(fd, F_GETFL);
  if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) {
    Fail(error, ErrorFromErrno(errno));
    return File();
  }
  // A read-only file stays read-only for every opener: root may write to it,
  // but a file nobody may write is not the program's to change.
  if (mode.access == Access::ReadWrite && IsReadOnlyFile(opened)) {
    Fail(error, ErrorFromErrno(EACCES));
    return File();
  }
  if (mode.exclusive && ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    // A file system without flock support cannot be shared anyway.
    if (e != ENOLCK && e != EOPNOTSUPP) {
      Fail(error, Error{Status::Busy, e});
      return File();
    }
  }
  // Emptying waits until the lock is ours, so a held file is never truncated.
  // Devices and FIFOs cannot be truncated; they have nothing to empty.
  if (mode.disposition == Disposition::CreateAlways && S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) {
    Fail(error, ErrorFromErrno(errno));
    return File();
  }
  if (error) *error = Error{};
  return file;
}

std::int64_t File::Read(void* buffer, std::size_t n) {
  if (fd_ < 0) return -1;
  auto* out = static_cast<unsigned char*>(buffer);
  std::size_t done = 0;
  while (done < n) {
    ssize_t got = ::read(fd_, out + done, n - done);
    if (got < 0) {
      if (errno == EINTR) continue;
      return done > 0 ? static_cast<std::int64_t>(done) : -1;
    }
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

bool File::Write(const void* data, std::size_t n, std::size_t* written) {
  std::size_t done = 0;
  const auto* in = static_cast<const unsigned char*>(data);
  bool ok = fd_ >= 0;
  while (ok && done < n) {
    ssize_t put = ::write(fd_, in + done, n - done);
    if (put < 0) {
      if (errno == EINTR) continue;
      ok = false;
    } else if (put == 0) {
      ok = false;  // nothing taken: trying again would only spin
    } else {
      done += static_cast<std::size_t>(put);
    }
  }
  if (written) *written = done;
  return ok;
}

std::optional<std::uint64_t> File::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(st.st_size);
}

bool File::SeekToStart() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_SET) >= 0; }
bool File::SeekToEnd() { return fd_ >= 0 && ::lseek(fd_, 0, SEEK_END) >= 0; }
bool File::Sync() { return fd_ >= 0 && ::fsync(fd_) == 0; }

void File::Close() {
  if (fd_ >= 0) {
    ::close(fd_);  // also releases the flock
    fd_ = -1;
  }
}

std::string CurrentDirectory() {
  char buffer[PATH_MAX];
  if (::getcwd(buffer, sizeof buffer) == nullptr) return std::string();
  return std::string(buffer);
}

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && folder.back() == '/') return folder + name;
  return folder + "/" + name;
}

}  // namespace os
