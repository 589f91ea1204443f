#include "ReplaceFile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

namespace os {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// A name beside `path` that no other writer uses: pid and a counter, created
// with O_EXCL so a leftover of an earlier run is never reused.
int CreateTemporary(const std::string& path, std::string& tempPath) {
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    tempPath = path + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    int fd = ::open(tempPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

bool WriteAll(int fd, const void* data, std::size_t n) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (n > 0) {
    ssize_t put = ::write(fd, in, n);
    if (put < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    in += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const void* data, std::size_t n, Error* error) {
  if (path.empty()) return Fail(error, Error{Status::NotFound, ENOENT});

  // The existing file is held for the whole replacement; a holder of its lock
  // keeps it as it is. Opening for writing also refuses a read-only file.
  Descriptor existing(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (existing.get() < 0) {
    if (errno != ENOENT) return Fail(error, ErrorFromErrno(errno));
  } else if (::flock(existing.get(), LOCK_EX | LOCK_NB) != 0) {
    int e = errno;
    if (e != ENOLCK && e != EOPNOTSUPP) return Fail(error, Error{Status::Busy, e});
  }

  std::string tempPath;
  Descriptor temp(CreateTemporary(path, tempPath));
  if (temp.get() < 0) return Fail(error, ErrorFromErrno(errno));

  bool ok = WriteAll(temp.get(), data, n) && ::fsync(temp.get()) == 0;
  int e = ok ? 0 : errno;
  if (!temp.Close() && ok) {
    ok = false;
    e = errno;
  }
  if (ok && ::rename(tempPath.c_str(), path.c_str()) != 0) {
    e = errno;
    ok = false;
  }
  if (!ok) {
    ::unlink(tempPath.c_str());
    return Fail(error, ErrorFromErrno(e != 0 ? e : EIO));
  }
  // Makes the rename itself durable; the data is already on the disk.
  Descriptor folder(::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  if (error) *error = Error{};
  return true;
}

}  // namespace os
