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

File File::Open(const std::string& path, Mode mode, Error* error) {
  int flags = O_CLOEXEC | O_NOCTTY;
  flags |= mode.access == Access::ReadWrite ? O_RDWR : O_RDONLY;
  if (mode.disposition != Disposition::OpenExisting) flags |= O_CREAT;
  if (mode.writeThrough) flags |= O_DSYNC;
  if (path.empty()) {
    Fail(error, Error{Status::NotFound, ENOENT});
    return File();
  }
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    Fail(error, ErrorFromErrno(errno));
    return File();
  }
  File file(fd);
  // A folder opens for reading here, but is no file to read or write.
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && S_ISDIR(opened.st_mode)) {
    Fail(error, ErrorFromErrno(EISDIR));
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
  if (mode.disposition == Disposition::CreateAlways && ::ftruncate(fd, 0) != 0) {
    struct stat st {};
    // Devices and FIFOs cannot be truncated; they have nothing to empty.
    if (::fstat(fd, &st) != 0 || S_ISREG(st.st_mode)) {
      Fail(error, ErrorFromErrno(errno));
      return File();
    }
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
