// The kernel printer driver's node (/dev/usb/lpN), or any descriptor that
// reads, writes and polls like it. Non-blocking: a read waits in poll() beside
// the handle's wake descriptor and reads only once the node has bytes, so an
// interrupted read consumes nothing.
//
// The driver holds the node's lock for the whole device-ID request, and a
// read or write waits for that lock even on a non-blocking node. A request
// that its caller gave up on (a printer that stalls it) would so hold the
// reader, and the window behind it, for as long as the driver lets it run.
// So no read or write is started while a request runs: the reader waits
// beside its wake-up, a write waits at most its own time-out.
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "UsbBackend.h"

// The printer driver's device-ID request: the reply (length bytes first) is
// copied into a buffer of `len` bytes.
#define VARNOLT_LPIOC_GET_DEVICE_ID(len) _IOC(_IOC_READ, 'P', 1, len)

namespace os {
namespace {

using Clock = std::chrono::steady_clock;

int RemainingMs(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// What the device-ID request left behind; shared with the thread that makes
// it, which may outlive a caller that stopped waiting.
struct IdRequest {
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;
  int result = -1;
  int code = 0;
  std::vector<unsigned char> reply;
};

class PrinterNode : public UsbBackend, public std::enable_shared_from_this<PrinterNode> {
 public:
  explicit PrinterNode(int fd) : fd_(fd) {}
  ~PrinterNode() override { close(fd_); }

  UsbReadResult Read(unsigned char* buffer, std::size_t capacity, UsbReadWake& wake) override {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {wake.Descriptor(), POLLIN, 0}};
    for (;;) {
      // While a request runs, only the wake-up is watched, and the request's
      // end is looked for now and then.
      const bool held = IdRequestRunning();
      fds[0].fd = held ? -1 : fd_;
      fds[0].revents = fds[1].revents = 0;
      if (poll(fds, 2, held ? kHeldNodeRecheckMs : -1) < 0) {
        if (errno == EINTR) continue;
        return Failure(errno);
      }
      if (fds[1].revents & POLLIN) return UsbReadResult{UsbReadOutcome::Interrupted, 0, {}};
      if (fds[0].revents & POLLNVAL) return Failure(EBADF);
      if (fds[0].revents & POLLIN) {
        ssize_t n = 0;
        int code = 0;
        {
          // A request starts either before this check or after the read.
          std::lock_guard<std::mutex> lock(idMutex_);
          if (idRunning_) continue;
          n = read(fd_, buffer, capacity);
          code = errno;
        }
        if (n > 0) return UsbReadResult{UsbReadOutcome::Data, static_cast<std::size_t>(n), {}};
        if (n == 0) return Failure(EIO);  // end of stream: the far side is gone
        if (code == EAGAIN || code == EINTR) continue;
        return Failure(code);
      }
      if (fds[0].revents & (POLLERR | POLLHUP)) return Failure(EIO);
    }
  }

  bool Write(const unsigned char* data, std::size_t n, int timeoutMs, std::size_t* written,
             Error* error) override {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t done = 0;
    int refusals = 0;
    while (done < n) {
      ssize_t w = 0;
      int code = 0;
      {
        std::unique_lock<std::mutex> lock(idMutex_);
        if (!idFinished_.wait_until(lock, deadline, [this] { return !idRunning_; }))
          return Fail(error, ErrorFromErrno(ETIMEDOUT));
        w = write(fd_, data + done, n - done);
        code = errno;
      }
      if (w > 0) {
        done += static_cast<std::size_t>(w);
        if (written) *written = done;
        refusals = 0;
        continue;
      }
      if (w < 0 && code == EINTR) continue;
      if (w < 0 && code != EAGAIN) return Fail(error, ErrorFromErrno(code));
      const int left = RemainingMs(deadline);
      if (left == 0) return Fail(error, ErrorFromErrno(ETIMEDOUT));
      // A node that reports room and still refuses would spin: rest a little.
      if (++refusals > 1) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      pollfd out{fd_, POLLOUT, 0};
      if (poll(&out, 1, left) < 0 && errno != EINTR) return Fail(error, ErrorFromErrno(errno));
      if (out.revents & (POLLERR | POLLNVAL)) return Fail(error, ErrorFromErrno(EIO));
    }
    return true;
  }

  // The request runs on a thread of its own so that a printer that stalls it
  // cannot hold the caller beyond timeoutMs; that thread keeps the node open
  // until the driver gives up.
  bool QueryDeviceId(unsigned char* reply, std::size_t capacity, std::size_t* got, int timeoutMs,
                     Error* error) override {
    auto request = std::make_shared<IdRequest>();
    request->reply.assign(capacity, 0);
    {
      // A request that an earlier query gave up on is waited for within this
      // query's limit, not queued behind.
      std::unique_lock<std::mutex> lock(idMutex_);
      const auto idle = [this] { return !idRunning_; };
      if (timeoutMs <= 0)
        idFinished_.wait(lock, idle);
      else if (!idFinished_.wait_for(lock, std::chrono::milliseconds(timeoutMs), idle))
        return Fail(error, ErrorFromErrno(ETIMEDOUT));
      idRunning_ = true;
    }
    try {
      std::thread([self = shared_from_this(), request] {
        const int r = ioctl(self->fd_, VARNOLT_LPIOC_GET_DEVICE_ID(request->reply.size()),
                            request->reply.data());
        const int code = r < 0 ? errno : 0;
        self->EndIdRequest();
        std::lock_guard<std::mutex> lock(request->mutex);
        request->result = r;
        request->code = code;
        request->done = true;
        request->finished.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      EndIdRequest();
      return Fail(error, ErrorFromErrno(EAGAIN));
    }

    std::unique_lock<std::mutex> lock(request->mutex);
    const auto done = [&] { return request->done; };
    if (timeoutMs <= 0)
      request->finished.wait(lock, done);
    else if (!request->finished.wait_for(lock, std::chrono::milliseconds(timeoutMs), done))
      return Fail(error, ErrorFromErrno(ETIMEDOUT));
    if (request->result < 0) return Fail(error, ErrorFromErrno(request->code));
    // The driver copies as much of the ID as fits; its length field says how
    // much that is (it counts the two length bytes).
    const std::size_t length = (std::size_t{request->reply[0]} << 8) | request->reply[1];
    const std::size_t count = std::min(capacity, std::max<std::size_t>(length, 2));
    std::memcpy(reply, request->reply.data(), count);
    if (got) *got = count;
    return true;
  }

 private:
  static constexpr int kHeldNodeRecheckMs = 20;

  static UsbReadResult Failure(int code) {
    return UsbReadResult{UsbReadOutcome::Failed, 0, ErrorFromErrno(code)};
  }

  bool IdRequestRunning() {
    std::lock_guard<std::mutex> lock(idMutex_);
    return idRunning_;
  }
  void EndIdRequest() {
    {
      std::lock_guard<std::mutex> lock(idMutex_);
      idRunning_ = false;
    }
    idFinished_.notify_all();
  }

  const int fd_;
  // idRunning_: a device-ID request is in the driver. Reads and writes are
  // started under idMutex_, so none starts while it is set.
  std::mutex idMutex_;
  std::condition_variable idFinished_;
  bool idRunning_ = false;
};

}  // namespace

std::shared_ptr<UsbBackend> OpenPrinterNode(const std::string& path, Error* error) {
  const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    Fail(error, ErrorFromErrno(errno));
    return nullptr;
  }
  return std::make_shared<PrinterNode>(fd);
}

std::shared_ptr<UsbBackend> AdoptPrinterDescriptor(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  return std::make_shared<PrinterNode>(fd);
}

}  // namespace os
