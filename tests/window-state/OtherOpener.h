// Another opener of a file holding the exclusive lock that the program's
// "no sharing" opens take, for as long as it lives (or until Release()).
#pragma once

#include <QString>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

class OtherOpener {
 public:
  explicit OtherOpener(const QString& path) : fd_(::open(path.toLocal8Bit().constData(), O_RDONLY)) {
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) Release();
  }
  ~OtherOpener() { Release(); }
  OtherOpener(const OtherOpener&) = delete;
  OtherOpener& operator=(const OtherOpener&) = delete;

  bool holds() const { return fd_ >= 0; }
  void Release() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};
