// The far end of a TCP send: a listener on 127.0.0.1 (port chosen by the
// kernel) whose accepted connections are played by a script on a thread of
// their own, one connection after another.
#pragma once

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>
#include <QDeadlineTimer>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "support/LoopbackListener.h"

class TcpPeer {
 public:
  using Script = std::function<void(TcpPeer& peer, int fd)>;

  explicit TcpPeer(Script script, int receiveBuffer = 0) : listener_(receiveBuffer), script_(std::move(script)) {
    thread_ = std::thread([this] {
      while (!stop_) {
        const int fd = listener_.accept(50);
        if (fd < 0) continue;
        ++connections_;
        reset_ = false;
        script_(*this, fd);
        if (!reset_) ::close(fd);
      }
    });
  }
  ~TcpPeer() {
    stop_ = true;
    thread_.join();
  }
  TcpPeer(const TcpPeer&) = delete;
  TcpPeer& operator=(const TcpPeer&) = delete;

  int port() const { return listener_.port(); }
  int connections() const { return connections_; }
  bool stopping() const { return stop_; }

  // Everything read so far, over all connections.
  QByteArray received() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return received_;
  }
  bool waitForReceived(qsizetype count, int timeoutMs = 10000) const {
    QDeadlineTimer deadline(timeoutMs);
    while (received().size() < count && !deadline.hasExpired()) ::usleep(1000);
    return received().size() >= count;
  }
  // Connections that the peer saw end (the sender closed them).
  int closedBySender() const { return closedBySender_; }

  // Script helpers, for the peer's thread.
  // Reads until the sender closes (true) or `count` bytes in all have come.
  bool readUntil(int fd, qsizetype count = -1) {
    char chunk[65536];
    while (!stop_ && (count < 0 || received().size() < count)) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
      if (n <= 0) {
        ++closedBySender_;
        return true;
      }
      std::lock_guard<std::mutex> lock(mutex_);
      received_.append(chunk, n);
    }
    return false;
  }
  // Sends all of `bytes`, blocking while the sender does not read.
  bool sendAll(int fd, const QByteArray& bytes) {
    for (qsizetype done = 0; done < bytes.size();) {
      const ssize_t n = ::send(fd, bytes.constData() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }
  // Ends the current connection with a reset rather than an orderly close.
  void resetConnection(int fd) {
    LoopbackListener::closeWithReset(fd);
    reset_ = true;
  }
  // Shrinks the send buffer of the connection's other end (a socket of this
  // process: the window's), so that a peer that stops reading stalls the
  // sender after a few kilobytes instead of megabytes.
  static bool shrinkSenderBuffer(int fd, int bytes) {
    sockaddr_in remote{};
    socklen_t len = sizeof remote;
    if (::getpeername(fd, reinterpret_cast<sockaddr*>(&remote), &len) != 0) return false;
    DIR* dir = ::opendir("/proc/self/fd");
    bool done = false;
    while (dirent* entry = dir ? ::readdir(dir) : nullptr) {
      const int other = ::atoi(entry->d_name);
      sockaddr_in local{};
      socklen_t l = sizeof local;
      if (other == fd || ::getsockname(other, reinterpret_cast<sockaddr*>(&local), &l) != 0) continue;
      if (local.sin_family == AF_INET && local.sin_port == remote.sin_port)
        done = ::setsockopt(other, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes) == 0;
    }
    if (dir) ::closedir(dir);
    return done;
  }

 private:
  LoopbackListener listener_;
  Script script_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reset_{false};
  std::atomic<int> connections_{0};
  std::atomic<int> closedBySender_{0};
  mutable std::mutex mutex_;
  QByteArray received_;
};
