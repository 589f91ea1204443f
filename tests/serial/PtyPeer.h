// A pseudo-terminal standing in for a serial port and the device at its far
// end: the slave is reached as COMn through a symlink in a folder, the test
// plays the device on the master side.
#pragma once

#include <QByteArray>
#include <string>

class PtyPeer {
 public:
  // Opens a pseudo-terminal and links folder/name to its slave. The slave is
  // closed again at once, so the port under test is its only opener.
  PtyPeer(const std::string& folder, const std::string& name);
  ~PtyPeer();
  PtyPeer(const PtyPeer&) = delete;
  PtyPeer& operator=(const PtyPeer&) = delete;

  bool isValid() const { return master_ >= 0; }
  const std::string& slavePath() const { return slavePath_; }

  // What the device sends.
  bool send(const QByteArray& bytes);
  // What the device has received: reads until `count` bytes or the deadline.
  QByteArray receive(int count, int timeoutMs = 2000);
  // Everything that arrives within `timeoutMs`.
  QByteArray drain(int timeoutMs);
  // The device goes away: the slave hangs up (and its /dev/pts node goes).
  void vanish();
  // The device is back: a new pseudo-terminal behind the same link, as a
  // USB adapter plugged in again gets a new device node.
  bool returnAsNewPty();

  // The master side, for a test that reads it from a thread of its own.
  int masterDescriptor() const { return master_; }

 private:
  bool open();

  int master_ = -1;
  std::string slavePath_;
  std::string linkPath_;
};

// Descriptors this process has open (to see that a failed open leaves none).
int OpenDescriptorCount();

// Opens `path` read/write as an unprivileged user would (as root: in a child
// that has become "nobody"; TIOCEXCL does not hold against root) and closes
// it again. 0 on success, otherwise the errno of the open.
int OpenAsUnprivilegedUser(const std::string& path);
