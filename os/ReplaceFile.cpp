#include "ReplaceFile.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <utility>

namespace os {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd = -1) : fd_(fd) {}
  ~Descriptor() { Close(); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  void Reset(int fd) {
    Close();
    fd_ = fd;
  }
  bool Close() {
    int fd = fd_;
    fd_ = -1;
    return fd < 0 || ::close(fd) == 0;
  }

 private:
  int fd_;
};

std::function<void(ReplaceStep)>& StepObserver() {
  static std::function<void(ReplaceStep)> observer;
  return observer;
}

void Reached(ReplaceStep step) {
  if (StepObserver()) StepObserver()(step);
}

std::string FolderOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path names: the final target of a link, or the path itself.
std::string Target(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

// Temporary names are "<name>.tmp-<pid>-<n>": the pid tells whether the
// process that made one still runs.
std::string TemporaryPrefix(const std::string& target) { return target + ".tmp-"; }

std::string TemporaryName(const std::string& target) {
  static std::atomic<unsigned> counter{0};
  return TemporaryPrefix(target) + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

bool WriteAll(int fd, const void* data, std::size_t n) {
  const auto* in = static_cast<const unsigned char*>(data);
  while (n > 0) {
    ssize_t put = ::write(fd, in, n);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      if (put == 0) errno = EIO;  // nothing taken: trying again would only spin
      return false;
    }
    in += put;
    n -= static_cast<std::size_t>(put);
  }
  return true;
}

// The new file's data on the disk.
bool Flush(int fd) {
  if (::fsync(fd) != 0) return false;
  Reached(ReplaceStep::Flushed);
  return true;
}

// The complete new file takes the target's name in one step.
bool RenameOver(const std::string& from, const std::string& to) {
  Reached(ReplaceStep::Replacing);
  if (::rename(from.c_str(), to.c_str()) != 0) return false;
  Reached(ReplaceStep::Renamed);
  return true;
}

bool NoFileMayBeCreated(int e) { return e == EACCES || e == EPERM; }

// An unnamed file in the target's folder, invisible until it is named.
int CreateUnnamed(const std::string& target) {
  return ::open(FolderOf(target).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
}

// A named one, created with O_EXCL (a leftover of an earlier run is never
// reused), where the file system has no unnamed files.
int CreateNamed(const std::string& target, std::string& namedPath) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    namedPath = TemporaryName(target);
    const int fd = ::open(namedPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd >= 0) return fd;
    if (errno != EEXIST) break;
  }
  namedPath.clear();
  return -1;
}

// Gives the unnamed file a temporary name beside the target.
bool NameTemporary(int fd, const std::string& target, std::string& namedPath) {
  const std::string self = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    namedPath = TemporaryName(target);
    if (::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, namedPath.c_str(), AT_SYMLINK_FOLLOW) == 0) return true;
    if (errno == ENOENT && ::linkat(fd, "", AT_FDCWD, namedPath.c_str(), AT_EMPTY_PATH) == 0) return true;
    if (errno != EEXIST) break;
  }
  namedPath.clear();
  return false;
}

// The old file's permissions, owner and group on the new one. The owner is
// set first: a change of owner clears the set-id bits that the mode brings.
void CopyOwnerAndMode(int fd, const struct stat& old) {
  if (::fchown(fd, old.st_uid, old.st_gid) != 0) (void)!::fchown(fd, static_cast<uid_t>(-1), old.st_gid);
  ::fchmod(fd, old.st_mode & 07777);
}

// The new bytes, the old file's owner and permissions (when there is an old
// file), all on the disk.
bool WriteNewFile(int fd, const void* data, std::size_t n, const struct stat* old) {
  if (!WriteAll(fd, data, n)) return false;
  if (old) CopyOwnerAndMode(fd, *old);
  Reached(ReplaceStep::Written);
  return Flush(fd);
}

bool RewriteInPlace(int fd, const void* data, std::size_t n) {
  const bool ok = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0 && WriteAll(fd, data, n) &&
                  ::fsync(fd) == 0;
  Reached(ReplaceStep::RewrittenInPlace);
  return ok;
}

}  // namespace

bool ReplaceFileContents(const std::string& path, const void* data, std::size_t n, Error* error) {
  if (path.empty()) return Fail(error, Error{Status::NotFound, ENOENT});

  // Only a regular file (or a link to one) is replaced; a path that leads
  // elsewhere, or nowhere through a link, is left as it is.
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (!exists) {
    const int e = errno;
    if (e != ENOENT) return Fail(error, ErrorFromErrno(e));
    if (::lstat(path.c_str(), &st) == 0) return Fail(error, ErrorFromErrno(ENOENT));  // a dangling link
  } else if (!S_ISREG(st.st_mode)) {
    return Fail(error, ErrorFromErrno(S_ISDIR(st.st_mode) ? EISDIR : EINVAL));
  }

  // The existing file is held for the whole replacement; a holder of its lock
  // keeps it as it is. Opening for writing also refuses a read-only file.
  Descriptor existing;
  struct stat old {};
  if (exists) {
    existing.Reset(::open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (existing.get() < 0) return Fail(error, ErrorFromErrno(errno));
    if (::fstat(existing.get(), &old) != 0) return Fail(error, ErrorFromErrno(errno));
    if (!S_ISREG(old.st_mode)) return Fail(error, ErrorFromErrno(EINVAL));
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) return Fail(error, ErrorFromErrno(EACCES));
    if (::flock(existing.get(), LOCK_EX | LOCK_NB) != 0) {
      int e = errno;
      if (e != ENOLCK && e != EOPNOTSUPP) return Fail(error, Error{Status::Busy, e});
    }
  }
  const std::string target = Target(path);

  std::string namedPath;
  int fd = CreateUnnamed(target);
  const bool unnamed = fd >= 0;
  if (!unnamed && !NoFileMayBeCreated(errno)) fd = CreateNamed(target, namedPath);
  Descriptor temp(fd);
  if (temp.get() < 0) {
    const int e = errno;
    // A folder where existing files may be rewritten but none created.
    if (exists && NoFileMayBeCreated(e)) {
      if (!RewriteInPlace(existing.get(), data, n)) return Fail(error, ErrorFromErrno(errno));
      if (error) *error = Error{};
      return true;
    }
    return Fail(error, ErrorFromErrno(e));
  }
  Reached(ReplaceStep::TemporaryCreated);

  const struct stat* keep = exists ? &old : nullptr;
  bool ok = WriteNewFile(temp.get(), data, n, keep);
  if (ok && unnamed) {
    if (NameTemporary(temp.get(), target, namedPath)) {
      Reached(ReplaceStep::Named);
    } else {
      // Nothing here can name an unnamed file (no /proc): a named one instead.
      temp.Reset(CreateNamed(target, namedPath));
      ok = temp.get() >= 0 && WriteNewFile(temp.get(), data, n, keep);
    }
  }
  int e = ok ? 0 : errno;
  if (!temp.Close() && ok) {
    ok = false;
    e = errno;
  }
  if (ok && !RenameOver(namedPath, target)) {
    e = errno;
    ok = false;
  }
  if (!ok) {
    if (!namedPath.empty()) ::unlink(namedPath.c_str());
    return Fail(error, ErrorFromErrno(e != 0 ? e : EIO));
  }
  // Makes the rename itself durable; the data is already on the disk.
  Descriptor folder(::open(FolderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() >= 0) ::fsync(folder.get());
  if (error) *error = Error{};
  return true;
}

void RemoveReplacementLeftovers(const std::string& path) {
  if (path.empty()) return;
  const std::string target = Target(path);
  const std::string prefix = NameOf(TemporaryPrefix(target));
  const std::string folderPath = FolderOf(target);
  DIR* folder = ::opendir(folderPath.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // "<pid>-<n>": only a leftover of a process that is gone is removed.
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix.size(), &end, 10);
    if (pid <= 0 || end == nullptr || *end != '-' || pid == ::getpid()) continue;
    if (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
    ::unlinkat(::dirfd(folder), name.c_str(), 0);
  }
  ::closedir(folder);
}

void SetReplaceStepObserverForTesting(std::function<void(ReplaceStep)> observer) {
  StepObserver() = std::move(observer);
}

}  // namespace os
