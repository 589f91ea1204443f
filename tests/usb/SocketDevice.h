// An emulated USB device for reader tests: a socketpair whose one end is
// adopted as an os::UsbDevice (it reads, writes and polls like a printer
// node) and whose other end, `far`, is the device's side.
#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <QByteArray>

#include "os/UsbDevice.h"

struct SocketDevice {
  SocketDevice() {
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) return;
    far = fds[1];
    device = os::AdoptUsbDescriptor(fds[0]);
  }
  ~SocketDevice() {
    os::CloseUsbDevice(device);
    if (far >= 0) close(far);
  }
  SocketDevice(const SocketDevice&) = delete;
  SocketDevice& operator=(const SocketDevice&) = delete;

  // The device sends bytes to the host.
  bool send(const QByteArray& bytes) const {
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t n = write(far, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
      if (n <= 0) return false;
      done += n;
    }
    return true;
  }
  // What the host wrote, as far as it has arrived.
  QByteArray receive(int max = 4096) const {
    QByteArray out(max, '\0');
    const ssize_t n = recv(far, out.data(), static_cast<size_t>(max), MSG_DONTWAIT);
    out.resize(n > 0 ? n : 0);
    return out;
  }
  // Closes the handle only (the thread must be suspended), leaving `far`.
  void closeHandle() {
    os::CloseUsbDevice(device);
    device = nullptr;
  }

  os::UsbDevice* device = nullptr;
  int far = -1;
};
