// Small helpers shared by this folder's window tests.
#pragma once

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QByteArray>
#include <QColor>
#include <QString>
#include <QTest>
#include <atomic>
#include <optional>
#include <string>

#include "Main.h"
#include "os/ModemLines.h"

// Modem lines the test sets; installed for its lifetime.
class FakeModemLines : public os::ModemLineSource {
 public:
  FakeModemLines() { os::SetModemLineSourceForTesting(this); }
  ~FakeModemLines() override { os::SetModemLineSourceForTesting(nullptr); }
  FakeModemLines(const FakeModemLines&) = delete;
  FakeModemLines& operator=(const FakeModemLines&) = delete;

  void Set(bool all) {
    cts = dsr = ring = carrier = all;
  }
  std::optional<os::ModemLines> Read(int) override {
    ++reads;
    return os::ModemLines{cts.load(), dsr.load(), ring.load(), carrier.load()};
  }

  std::atomic<bool> cts{false}, dsr{false}, ring{false}, carrier{false};
  std::atomic<int> reads{0};
};

// A second, exclusive open of a file, as another program holding it would.
class FileLock {
 public:
  explicit FileLock(const QString& path) {
    fd_ = ::open(path.toLocal8Bit().constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0 && ::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~FileLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  bool held() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// The four modem lamps, CTS, DSR, RI, CD.
inline QList<QColor> ModemLamps(const TFormMain& w) {
  return {w.ShapeCTS->brushColor(), w.ShapeDSR->brushColor(), w.ShapeRI->brushColor(), w.ShapeCD->brushColor()};
}

inline const QColor Lime{0, 255, 0};
inline const QColor Red{255, 0, 0};

// Makes the receive log a file of `size` bytes (zeros added at its end, in a
// sparse file) while the window holds it open.
inline bool GrowLog(const QString& path, qint64 size) {
  return ::truncate(path.toLocal8Bit().constData(), size) == 0;
}

inline qint64 FileSize(const QString& path) { return QFileInfo(path).size(); }

// The last `n` bytes of a file.
inline QByteArray FileTail(const QString& path, qint64 n) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  f.seek(std::max<qint64>(0, f.size() - n));
  return f.readAll();
}

// Waits until the byte counter shows `count`.
inline bool WaitForReceived(const TFormMain& w, std::int32_t count, int timeoutMs = 5000) {
  return QTest::qWaitFor([&] { return w.ReceivedBytes >= count; }, timeoutMs) && w.ReceivedBytes == count;
}

// Bytes waiting in the open serial port's input (the pty delivers a little late).
inline bool WaitForSerialInput(TFormMain& w, std::uint32_t count, int timeoutMs = 3000) {
  return QTest::qWaitFor(
      [&] {
        std::uint32_t waiting = 0;
        return w.ComOpen && SerialBytesWaiting(w.ComHandle, waiting) && waiting >= count;
      },
      timeoutMs);
}

// Puts bytes behind those waiting in the TCP receive buffer, as a TCP send does.
inline void AddTcpReply(TFormMain& w, const QByteArray& bytes) {
  std::copy(bytes.begin(), bytes.end(), w.TcpReceiveBuffer.begin() + w.TcpReceiveCount);
  w.TcpReceiveCount += static_cast<std::int32_t>(bytes.size());
}
