/*
 * Creates a pseudo-terminal, publishes its slave under a symlink and moves bytes through the
 * non-blocking master. `master_` doubles as the validity flag: it is -1 after a failed open or
 * vanish(), and then send() fails and receive() returns nothing. Two helpers apart from the class
 * count descriptors and try an open without root's rights.
 */
#include "PtyPeer.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <cerrno>
#include <climits>

PtyPeer::PtyPeer(const std::string& folder, const std::string& name)
    : linkPath_(folder + "/" + name) {
  open();
}

bool PtyPeer::open() {
  int slave = -1;
  char path[PATH_MAX] = {};
  if (::openpty(&master_, &slave, path, nullptr, nullptr) != 0) {
    master_ = -1;
    return false;
  }
  ::close(slave);
  slavePath_ = path;
  ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
  ::unlink(linkPath_.c_str());
  // Without the link the port cannot be reached by name, so the master is given up and isValid()
  // turns false.
  if (::symlink(slavePath_.c_str(), linkPath_.c_str()) != 0) vanish();
  return master_ >= 0;
}

bool PtyPeer::returnAsNewPty() {
  vanish();
  return open();
}

PtyPeer::~PtyPeer() {
  vanish();
  ::unlink(linkPath_.c_str());
}

void PtyPeer::vanish() {
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool PtyPeer::send(const QByteArray& bytes) {
  qsizetype done = 0;
  while (master_ >= 0 && done < bytes.size()) {
    // A write may take only part of the block or, with a full buffer, nothing; the loop goes on
    // from `done`.
    const ssize_t put = ::write(master_, bytes.constData() + done, bytes.size() - done);
    if (put > 0) {
      done += put;
    } else if (put < 0 && errno != EINTR && errno != EAGAIN) {
      return false;
    }
  }
  return master_ >= 0;
}

QByteArray PtyPeer::receive(int count, int timeoutMs) {
  QByteArray got;
  QElapsedTimer clock;
  clock.start();
  while (master_ >= 0 && got.size() < count) {
    const qint64 left = timeoutMs - clock.elapsed();
    if (left <= 0) break;
    pollfd waiter{master_, POLLIN, 0};
    if (::poll(&waiter, 1, static_cast<int>(left)) <= 0) continue;
    char buffer[4096];
    // Takes whatever is there, so the result can be longer than `count`.
    const ssize_t n = ::read(master_, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, n);
    } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
      break;  // EIO: the slave is closed and all is read
    }
  }
  return got;
}

QByteArray PtyPeer::drain(int timeoutMs) { return receive(INT_MAX, timeoutMs); }

int OpenDescriptorCount() {
  // Counts "." and ".." and the descriptor of the listing itself too, so only differences between
  // two calls mean something.
  int count = 0;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    while (::readdir(dir) != nullptr) ++count;
    ::closedir(dir);
  }
  return count;
}

namespace {
int OpenAndClose(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return errno;
  ::close(fd);
  return 0;
}
}  // namespace

int OpenAsUnprivilegedUser(const std::string& path) {
  if (::geteuid() != 0) return OpenAndClose(path);
  ::chmod(path.c_str(), 0666);
  const pid_t child = ::fork();
  if (child < 0) return errno;
  if (child == 0) {
    const uid_t nobody = 65534;
    // The group goes first, because after setuid() the process may no longer change it.
    if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) ::_exit(255);
    ::_exit(OpenAndClose(path) & 0xFF);
  }
  int status = 0;
  pid_t waited;
  do {
    waited = ::waitpid(child, &status, 0);
  } while (waited < 0 && errno == EINTR);
  if (waited != child || !WIFEXITED(status)) return 255;
  return WEXITSTATUS(status);
}
