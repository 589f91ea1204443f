// Paths that are not plain files, for tests of the files the program opens
// by name: a FIFO, a folder, links to devices, a dangling link, and a link to
// a regular file (the one kind that must work like the file itself).
//
//   NotPlainPath path(NotPlainKind::Fifo, folder, "Save.dat", content);
//   ... run the window ...
//   QVERIFY(!path.rescue.Happened());   // nothing had to free a blocked open
//   QVERIFY(path.Unchanged());          // still what it was
//
// A FIFO or a terminal can hold an open, a read or a write for good. The path
// keeps a rescuer: a child process that, once `patience` has passed, feeds
// and drains the FIFO or the terminal for a second and then closes its end,
// so that a window caught on it goes on and the test fails on Happened()
// instead of hanging.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "support/TempFolder.h"

enum class NotPlainKind { Fifo, Folder, LinkToNull, LinkToPty, DanglingLink, LinkToRegular };

inline const char* NotPlainKindName(NotPlainKind kind) {
  switch (kind) {
    case NotPlainKind::Fifo: return "FIFO";
    case NotPlainKind::Folder: return "folder";
    case NotPlainKind::LinkToNull: return "link to /dev/null";
    case NotPlainKind::LinkToPty: return "link to a pty";
    case NotPlainKind::DanglingLink: return "dangling link";
    case NotPlainKind::LinkToRegular: return "link to a regular file";
  }
  return "?";
}

inline constexpr NotPlainKind AllNotPlainKinds[] = {NotPlainKind::Fifo,         NotPlainKind::Folder,
                                                    NotPlainKind::LinkToNull,   NotPlainKind::LinkToPty,
                                                    NotPlainKind::DanglingLink, NotPlainKind::LinkToRegular};

// Feeds and drains a FIFO or a pty master from a child process once the
// patience has run out; the parent learns whether it had to.
class BlockedFileRescuer {
 public:
  BlockedFileRescuer() = default;
  ~BlockedFileRescuer() { Stop(); }
  BlockedFileRescuer(const BlockedFileRescuer&) = delete;
  BlockedFileRescuer& operator=(const BlockedFileRescuer&) = delete;

  // fifoPath: a FIFO to open and feed; or ptyMaster: a master to feed.
  void Start(const QByteArray& fifoPath, int ptyMaster, int patienceMs = 5000) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    child_ = ::fork();
    if (child_ == 0) {
      ::close(fds[0]);
      const timespec patience{patienceMs / 1000, (patienceMs % 1000) * 1000000L};
      ::nanosleep(&patience, nullptr);
      (void)!::write(fds[1], "!", 1);
      int fd = ptyMaster;
      if (fd < 0) fd = ::open(fifoPath.constData(), O_RDWR | O_NONBLOCK);
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
      // A second of feeding and draining, then the far end closes, so that
      // a read waiting for the end of the file gets it.
      for (int round = 0; round < 50; ++round) {
        char drain[4096];
        while (::read(fd, drain, sizeof drain) > 0) {
        }
        (void)!::write(fd, "1234567\n", 8);
        const timespec pause{0, 20 * 1000000L};
        ::nanosleep(&pause, nullptr);
      }
      ::_exit(0);
    }
    ::close(fds[1]);
    signal_ = fds[0];
  }

  // True once the rescuer has begun to act (the window was caught).
  bool Happened() const {
    if (signal_ < 0) return false;
    pollfd p{signal_, POLLIN, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & POLLIN);
  }

  void Stop() {
    if (child_ > 0) {
      ::kill(child_, SIGKILL);
      ::waitpid(child_, nullptr, 0);
      child_ = -1;
    }
    if (signal_ >= 0) ::close(signal_);
    signal_ = -1;
  }

 private:
  pid_t child_ = -1;
  int signal_ = -1;
};

class NotPlainPath {
 public:
  // Makes `name` in the folder; a link to a regular file leads to "real-<name>"
  // holding `content`, a dangling link to "missing-<name>".
  NotPlainPath(NotPlainKind kind, const TempFolder& folder, const QString& name, const QByteArray& content = {})
      : kind_(kind), folder_(folder), name_(name), path_(folder.file(name)) {
    const QByteArray local = path_.toLocal8Bit();
    switch (kind) {
      case NotPlainKind::Fifo:
        ::mkfifo(local.constData(), 0600);
        rescue.Start(local, -1);
        break;
      case NotPlainKind::Folder:
        ::mkdir(local.constData(), 0700);
        break;
      case NotPlainKind::LinkToNull:
        QFile::link("/dev/null", path_);
        break;
      case NotPlainKind::LinkToPty: {
        const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master >= 0 && ::grantpt(master) == 0 && ::unlockpt(master) == 0) {
          QFile::link(QString::fromLocal8Bit(::ptsname(master)), path_);
          rescue.Start({}, master);
        }
        // Only the rescuer holds the master now: when it ends, the terminal
        // hangs up and a read waiting on it returns.
        if (master >= 0) ::close(master);
        break;
      }
      case NotPlainKind::DanglingLink:
        QFile::link(folder.file("missing-" + name), path_);
        break;
      case NotPlainKind::LinkToRegular:
        folder.write("real-" + name, content);
        QFile::link(folder.file("real-" + name), path_);
        break;
    }
  }
  ~NotPlainPath() { rescue.Stop(); }
  NotPlainPath(const NotPlainPath&) = delete;
  NotPlainPath& operator=(const NotPlainPath&) = delete;

  NotPlainKind kind() const { return kind_; }
  QString path() const { return path_; }
  bool IsRegularLink() const { return kind_ == NotPlainKind::LinkToRegular; }
  // The regular file behind a link to one.
  QByteArray TargetContent() const { return folder_.read("real-" + name_); }

  // The path is still the thing it was made as, and a dangling link still
  // leads nowhere (nothing was created through it).
  bool Unchanged() const {
    struct stat st {};
    const QByteArray local = path_.toLocal8Bit();
    if (::lstat(local.constData(), &st) != 0) return false;
    switch (kind_) {
      case NotPlainKind::Fifo: return S_ISFIFO(st.st_mode);
      case NotPlainKind::Folder: return S_ISDIR(st.st_mode) && QDir(path_).isEmpty();
      case NotPlainKind::DanglingLink:
        return S_ISLNK(st.st_mode) && !QFile::exists(folder_.file("missing-" + name_));
      default: return S_ISLNK(st.st_mode);
    }
  }

  BlockedFileRescuer rescue;

 private:
  NotPlainKind kind_;
  const TempFolder& folder_;
  QString name_;
  QString path_;
};
