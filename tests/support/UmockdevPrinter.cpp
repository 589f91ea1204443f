// umockdev (through GLib) first: Qt's keyword macros clash with its headers.
#include <umockdev.h>

#include "support/UmockdevPrinter.h"

#include <fcntl.h>
#include <linux/ioctl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QThread>
#include <cstdio>
#include <functional>
#include <mutex>
#include <vector>

// Emulates a USB printer node on a umockdev testbed: the constructor describes the devices,
// prepares the node's pty and connects the GLib callbacks to one State. Host writes are collected
// in written and writes, reads are served from reply, and device ID requests from deviceIdReply
// unless a failure or a hang is set up. The public methods arrange these outcomes or read back the
// records, sharing mutex with the callbacks. When construction gives up early or cannot attach the
// handler, handler stays null and isValid() is false.
struct UmockdevPrinter::State {
  UMockdevTestbed* testbed = nullptr;
  UMockdevIoctlBase* handler = nullptr;
  // The node is a pty: one byte on its master side makes the host's poll()
  // report it readable; `slave` is our own way to take that byte back.
  int master = -1;
  int slave = -1;

  mutable std::mutex mutex;
  QByteArray written;
  // One entry for each accepted write call, which shows how the host split its data; written holds
  // the same bytes joined.
  QList<QByteArray> writes;
  bool acceptWrites = true;
  int writeCalls = 0;
  std::function<int(int)> writeHook;
  QByteArray reply;
  QByteArray deviceIdReply;
  int failuresLeft = 0;
  int failureError = EIO;
  bool neverAnswer = false;
  int idRequests = 0;
  int opens = 0;
  // Requests held open, each with its own reference, until setDeviceIdNeverAnswers(false)
  // completes them.
  std::vector<UMockdevIoctlClient*> unanswered;

  void MarkReadable(bool readable) {  // under mutex
    if (readable) {
      const char one = 1;
      (void)!write(master, &one, 1);
    } else {
      // The slave is opened non-blocking, so the loop ends once the pty is empty instead of
      // waiting for another byte.
      char drain[64];
      while (read(slave, drain, sizeof drain) > 0) {
      }
    }
  }
};

namespace {

using State = UmockdevPrinter::State;

gboolean OnWrite(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* state = static_cast<State*>(data);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  std::function<int(int)> hook;
  int call = 0;
  {
    // The call number starts at 0 and also counts refused writes, so a hook that returns EIO for
    // call 1 alone fails just the second write.
    std::lock_guard<std::mutex> lock(state->mutex);
    hook = state->writeHook;
    call = state->writeCalls++;
  }
  // Outside the lock: the hook may call back into the printer.
  if (const int refused = hook ? hook(call) : 0; refused != 0) {
    umockdev_ioctl_client_complete(client, -1, refused);
    return TRUE;
  }
  // acceptWrites is read after the hook has run, so a setAcceptWrites(false) made inside the hook
  // already applies to this write.
  std::lock_guard<std::mutex> lock(state->mutex);
  if (!state->acceptWrites) {
    umockdev_ioctl_client_complete(client, -1, EAGAIN);
    return TRUE;
  }
  const QByteArray bytes(reinterpret_cast<const char*>(arg->data), arg->data_len);
  state->written.append(bytes);
  state->writes.append(bytes);
  umockdev_ioctl_client_complete(client, arg->data_len, 0);
  return TRUE;
}

gboolean OnRead(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* state = static_cast<State*>(data);
  UMockdevIoctlData* arg = umockdev_ioctl_client_get_arg(client);
  std::lock_guard<std::mutex> lock(state->mutex);
  if (state->reply.isEmpty()) {
    umockdev_ioctl_client_complete(client, -1, EAGAIN);
    return TRUE;
  }
  // Hands out no more than the host asked for: a 10-byte reply read through a 4-byte buffer goes
  // out as 4, 4 and 2 bytes, and the node stays readable until the last part is taken.
  const int n = std::min<int>(arg->data_len, static_cast<int>(state->reply.size()));
  std::copy_n(state->reply.constData(), n, arg->data);
  state->reply.remove(0, n);
  if (state->reply.isEmpty()) state->MarkReadable(false);
  umockdev_ioctl_client_complete(client, n, 0);
  return TRUE;
}

void OnConnected(UMockdevIoctlBase*, UMockdevIoctlClient*, gpointer data) {
  auto* state = static_cast<State*>(data);
  std::lock_guard<std::mutex> lock(state->mutex);
  ++state->opens;
}

// The size field is left out of the comparison because the caller encodes its own buffer length
// there; OnIoctl reads it to limit the reply.
bool IsDeviceIdRequest(unsigned long request) {
  return _IOC_TYPE(request) == 'P' && _IOC_NR(request) == 1 && _IOC_DIR(request) == _IOC_READ;
}

gboolean OnIoctl(UMockdevIoctlBase*, UMockdevIoctlClient* client, gpointer data) {
  auto* state = static_cast<State*>(data);
  const unsigned long request = umockdev_ioctl_client_get_request(client);
  if (!IsDeviceIdRequest(request)) return FALSE;
  std::lock_guard<std::mutex> lock(state->mutex);
  ++state->idRequests;
  // Checked before failuresLeft, so held requests do not use up planned failures. Returning TRUE
  // without a completion keeps the host's ioctl waiting, and the extra reference keeps client
  // alive until it is completed.
  if (state->neverAnswer) {
    state->unanswered.push_back(static_cast<UMockdevIoctlClient*>(g_object_ref(client)));
    return TRUE;
  }
  if (state->failuresLeft > 0) {
    --state->failuresLeft;
    umockdev_ioctl_client_complete(client, -1, state->failureError);
    return TRUE;
  }
  const std::size_t length = _IOC_SIZE(request);
  UMockdevIoctlData* buffer =
      umockdev_ioctl_data_resolve(umockdev_ioctl_client_get_arg(client), 0, length, nullptr);
  if (!buffer) {
    umockdev_ioctl_client_complete(client, -1, EFAULT);
    return TRUE;
  }
  // The shorter size wins: a 60-byte reply to a 1024-byte request fills 60 bytes and leaves the
  // rest of the buffer as it was, while a 2-byte request gets just the first two reply bytes.
  const std::size_t n = std::min<std::size_t>(length, state->deviceIdReply.size());
  std::copy_n(state->deviceIdReply.constData(), n, buffer->data);
  g_object_unref(buffer);
  umockdev_ioctl_client_complete(client, 0, 0);
  return TRUE;
}

const std::string usb1 = "/devices/pci0000:00/0000:00:14.0/usb1";

// Describes a hub, the printer below it, its interface and the lp0 node as nested sysfs paths, so
// a lookup that climbs from the node reaches the manufacturer and product. An empty line ends each
// record.
std::string Description(const UmockdevPrinter::Options& options) {
  return "P: " + usb1 +
         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/bus/usb/001/001\n"
         "A: busnum=1\nA: devnum=1\nA: bDeviceClass=09\n\n"
         "P: " + usb1 + "/1-1"
         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=/dev/bus/usb/001/002\n"
         "A: busnum=1\nA: devnum=2\nA: idVendor=04b8\nA: idProduct=0005\n"
         "A: manufacturer=" + options.manufacturer + "\nA: product=" + options.product + "\n\n"
         "P: " + usb1 + "/1-1/1-1:1.0"
         "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_interface\nE: DRIVER=usblp\nA: bInterfaceClass=07\n\n"
         "P: " + usb1 + "/1-1/1-1:1.0/usbmisc/lp0"
         "\nN: usb/lp0\nE: SUBSYSTEM=usbmisc\nE: DEVNAME=/dev/usb/lp0\nA: dev=180:0\n\n";
}

}  // namespace

UmockdevPrinter::UmockdevPrinter() : UmockdevPrinter(Options{}) {}

UmockdevPrinter::UmockdevPrinter(const Options& options) : state_(std::make_unique<State>()) {
  state_->testbed = umockdev_testbed_new();
  GError* error = nullptr;
  if (!umockdev_testbed_add_from_string(state_->testbed, Description(options).c_str(), &error)) {
    qWarning("umockdev: %s", error ? error->message : "cannot add the printer");
    g_clear_error(&error);
    return;
  }
  state_->master = umockdev_testbed_get_dev_fd(state_->testbed, nodePath().c_str());
  char name[128];
  if (state_->master < 0 || ptsname_r(state_->master, name, sizeof name) != 0) return;
  state_->slave = open(name, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  termios raw{};
  if (state_->slave < 0 || tcgetattr(state_->slave, &raw) != 0) return;
  // In canonical mode the terminal would hold back a lone byte until a line end, and the slave
  // could not drain it; echo would also send it back to the master.
  cfmakeraw(&raw);
  tcsetattr(state_->slave, TCSANOW, &raw);

  state_->handler = umockdev_ioctl_base_new();
  // The callbacks get a raw pointer to State, so the handler has to be detached before state_ is
  // destroyed.
  g_signal_connect(state_->handler, "handle-write", G_CALLBACK(OnWrite), state_.get());
  g_signal_connect(state_->handler, "handle-read", G_CALLBACK(OnRead), state_.get());
  g_signal_connect(state_->handler, "handle-ioctl", G_CALLBACK(OnIoctl), state_.get());
  g_signal_connect(state_->handler, "client-connected", G_CALLBACK(OnConnected), state_.get());
  if (!umockdev_testbed_attach_ioctl(state_->testbed, nodePath().c_str(), state_->handler, &error)) {
    qWarning("umockdev: %s", error ? error->message : "cannot attach the node handler");
    g_clear_error(&error);
    g_clear_object(&state_->handler);
  }
}

UmockdevPrinter::~UmockdevPrinter() {
  // Completes held requests while the handler is still attached, so that no host call is left
  // waiting on them.
  setDeviceIdNeverAnswers(false);
  if (state_->handler) {
    umockdev_testbed_detach_ioctl(state_->testbed, nodePath().c_str(), nullptr);
    g_object_unref(state_->handler);
  }
  if (state_->slave >= 0) close(state_->slave);
  if (state_->testbed) g_object_unref(state_->testbed);
}

bool UmockdevPrinter::isValid() const {
  return umockdev_in_mock_environment() && state_->handler != nullptr && state_->slave >= 0;
}

UMockdevTestbed* UmockdevPrinter::testbed() const { return state_->testbed; }

// Port 2 with devnum 3 gives the path usb1/1-2 and the node /dev/bus/usb/001/003. Port 1 and
// device numbers 1 and 2 are already taken by the hub and the printer.
bool UmockdevPrinter::addOtherDevice(int port, int devnum, const std::string& manufacturer,
                                     const std::string& product) {
  char node[32];
  std::snprintf(node, sizeof node, "/dev/bus/usb/001/%03d", devnum);
  const std::string description = "P: " + usb1 + "/1-" + std::to_string(port) +
                                  "\nE: SUBSYSTEM=usb\nE: DEVTYPE=usb_device\nE: DEVNAME=" + node +
                                  "\nA: busnum=1\nA: devnum=" + std::to_string(devnum) +
                                  "\nA: manufacturer=" + manufacturer + "\nA: product=" + product + "\n\n";
  GError* error = nullptr;
  const bool added = umockdev_testbed_add_from_string(state_->testbed, description.c_str(), &error);
  if (!added) qWarning("umockdev: %s", error ? error->message : "cannot add the device");
  g_clear_error(&error);
  return added;
}

QByteArray UmockdevPrinter::written() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->written;
}

QList<QByteArray> UmockdevPrinter::writes() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->writes;
}

// Polls every millisecond and holds the mutex only inside written(), so OnWrite can run between
// checks. The size is compared before the deadline, so a timeout of 0 still succeeds when the
// bytes are already there.
bool UmockdevPrinter::waitForWritten(qsizetype count, int timeoutMs) const {
  QDeadlineTimer deadline(timeoutMs);
  while (written().size() < count) {
    if (deadline.hasExpired()) return false;
    QThread::msleep(1);
  }
  return true;
}

void UmockdevPrinter::setAcceptWrites(bool accept) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->acceptWrites = accept;
}

void UmockdevPrinter::setWriteHook(std::function<int(int)> hook) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->writeHook = std::move(hook);
}

void UmockdevPrinter::sendReply(const QByteArray& bytes) {
  // Without this return an empty reply would mark the node readable, and OnRead would answer
  // EAGAIN without ever draining that byte.
  if (bytes.isEmpty()) return;
  std::lock_guard<std::mutex> lock(state_->mutex);
  // One byte in the pty stands for the whole pending reply, so it is written only when reply goes
  // from empty to filled; OnRead drains it when reply runs out.
  if (state_->reply.isEmpty()) state_->MarkReadable(true);
  state_->reply.append(bytes);
}

qsizetype UmockdevPrinter::pendingReply() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->reply.size();
}

void UmockdevPrinter::setDeviceId(const QByteArray& idText) {
  // The length counts its own two bytes and goes out high byte first: a text of 300 characters
  // gives 302, sent as 0x01 0x2E.
  const qsizetype length = idText.size() + 2;
  QByteArray reply;
  reply.append(static_cast<char>((length >> 8) & 0xFF));
  reply.append(static_cast<char>(length & 0xFF));
  setDeviceIdReply(reply + idText);
}

// Takes the reply as raw bytes, length header included, so a test can also supply a header that
// does not match the text.
void UmockdevPrinter::setDeviceIdReply(const QByteArray& reply) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->deviceIdReply = reply;
}

// The next count requests fail with error, then deviceIdReply is served again. Another call
// replaces whatever is left of the earlier count.
void UmockdevPrinter::failDeviceIdRequests(int count, int error) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->failuresLeft = count;
  state_->failureError = error;
}

void UmockdevPrinter::setDeviceIdNeverAnswers(bool never) {
  std::lock_guard<std::mutex> lock(state_->mutex);
  state_->neverAnswer = never;
  if (never) return;
  // Each held caller gets ETIMEDOUT, and the unref gives back the reference OnIoctl took.
  for (UMockdevIoctlClient* client : state_->unanswered) {
    umockdev_ioctl_client_complete(client, -1, ETIMEDOUT);
    g_object_unref(client);
  }
  state_->unanswered.clear();
}

// Includes requests that failed or were held, not just the answered ones.
int UmockdevPrinter::deviceIdRequests() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->idRequests;
}

int UmockdevPrinter::opens() const {
  std::lock_guard<std::mutex> lock(state_->mutex);
  return state_->opens;
}
