// Plain files over POSIX descriptors, with the open modes the program's state
// files, user files and device entries need:
//  - exclusive ("no sharing"): an exclusive non-blocking flock is taken after
//    the open; when another opener holds one the open fails and nothing stays
//    open. Truncation happens only after the lock is won.
//  - OpenExisting: never creates; OpenAlways: creates when missing, keeps the
//    content otherwise; CreateAlways: creates or empties.
//  - writeThrough: O_DSYNC, each write reaches the disk before it returns.
//  - append: O_APPEND, every write lands at the end whatever the position.
//  - regularOnly: the path must lead to a regular file (a symbolic link to
//    one is followed); a FIFO, device, folder or dangling link is a file that
//    cannot be opened, and is never created through.
//  - the open itself never blocks (O_NONBLOCK, cleared once open): a FIFO
//    or a terminal cannot hold it; reads and writes then block as usual.
//  - a folder never opens, and a regular file without any write permission bit
//    never opens for writing, also for root.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "OsError.h"

namespace os {

class File {
 public:
  enum class Access { Read, ReadWrite };
  enum class Disposition { OpenExisting, OpenAlways, CreateAlways };
  struct Mode {
    Access access = Access::Read;
    Disposition disposition = Disposition::OpenExisting;
    bool exclusive = true;
    bool writeThrough = false;
    bool append = false;
    bool regularOnly = false;
  };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Opens `path`; on failure the result is closed and *error says why.
  static File Open(const std::string& path, Mode mode, Error* error = nullptr);

  bool IsOpen() const { return fd_ >= 0; }
  int Descriptor() const { return fd_; }

  // Reads up to n bytes from the current position, going on after short reads
  // until n bytes, the end of the file or an error. Returns the bytes read, or
  // -1 when nothing could be read because of an error.
  std::int64_t Read(void* buffer, std::size_t n);
  // Writes all n bytes or fails; *written (if given) receives what went out.
  // A write that takes nothing of a non-empty block counts as failed.
  bool Write(const void* data, std::size_t n, std::size_t* written = nullptr);
  std::optional<std::uint64_t> Size() const;
  bool SeekToStart();
  bool SeekToEnd();
  // Flushes the file's data to the disk.
  bool Sync();
  void Close();

 private:
  explicit File(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// The process's current directory as an absolute path (no trailing slash
// except at the root); empty when it cannot be read.
std::string CurrentDirectory();
// folder + "/" + name; a folder that already ends in "/" gets no second one.
std::string JoinPath(const std::string& folder, const std::string& name);

}  // namespace os
