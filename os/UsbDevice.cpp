#include "UsbDevice.h"

#include <cerrno>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>

#include "UsbBackend.h"

namespace os {

class UsbDevice {
 public:
  explicit UsbDevice(std::shared_ptr<UsbBackend> backend) : backend_(std::move(backend)) {}

  UsbBackend& Backend() { return *backend_; }
  UsbReadWake& Wake() { return wake_; }
  void DropBackend() { backend_.reset(); }

  // Counts reads in progress so that Close never frees the handle under one.
  void BeginRead() {
    std::lock_guard<std::mutex> lock(readsMutex_);
    ++reads_;
  }
  void EndRead() {
    {
      std::lock_guard<std::mutex> lock(readsMutex_);
      --reads_;
    }
    readsDone_.notify_all();
  }
  void WaitForReads() {
    std::unique_lock<std::mutex> lock(readsMutex_);
    readsDone_.wait(lock, [this] { return reads_ == 0; });
  }

 private:
  std::shared_ptr<UsbBackend> backend_;
  UsbReadWake wake_;
  std::mutex readsMutex_;
  std::condition_variable readsDone_;
  int reads_ = 0;
};

namespace {

// The devices open now, by path. A weak reference: the handles (and a device
// query still running after its caller gave up) keep a device open.
struct Registry {
  std::mutex mutex;
  std::map<std::string, std::weak_ptr<UsbBackend>> open;
};

Registry& OpenDevices() {
  static Registry registry;
  return registry;
}

UsbDevice* MakeHandle(std::shared_ptr<UsbBackend> backend, Error* error) {
  auto* device = new UsbDevice(std::move(backend));
  if (!device->Wake().Valid()) {
    const int code = errno;
    delete device;
    Fail(error, ErrorFromErrno(code ? code : EMFILE));
    return nullptr;
  }
  return device;
}

}  // namespace

UsbDevice* OpenUsbDevice(const std::string& path, Error* error) {
  if (path.empty()) {
    Fail(error, ErrorFromErrno(ENOENT));
    return nullptr;
  }
  Registry& registry = OpenDevices();
  std::lock_guard<std::mutex> lock(registry.mutex);
  std::shared_ptr<UsbBackend> backend;
  auto found = registry.open.find(path);
  if (found != registry.open.end()) backend = found->second.lock();
  if (!backend) {
    backend = IsUsbfsPath(path) ? OpenUsbfsNode(path, error) : OpenPrinterNode(path, error);
    if (!backend) return nullptr;
    registry.open[path] = backend;
  }
  return MakeHandle(std::move(backend), error);
}

UsbDevice* AdoptUsbDescriptor(int fd, Error* error) {
  if (fd < 0) {
    Fail(error, ErrorFromErrno(EBADF));
    return nullptr;
  }
  return MakeHandle(AdoptPrinterDescriptor(fd), error);
}

void CloseUsbDevice(UsbDevice* device) {
  if (!device) return;
  device->Wake().Signal();
  device->WaitForReads();
  Registry& registry = OpenDevices();
  {
    // The last handle closes the device here, under the lock, so that an
    // open of the same path waits instead of meeting a device still closing.
    std::lock_guard<std::mutex> lock(registry.mutex);
    device->DropBackend();
    for (auto it = registry.open.begin(); it != registry.open.end();) {
      it = it->second.expired() ? registry.open.erase(it) : std::next(it);
    }
  }
  delete device;
}

bool QueryUsbDeviceId(UsbDevice* device, unsigned char* reply, std::size_t capacity,
                      std::size_t* got, int timeoutMs, Error* error) {
  if (got) *got = 0;
  if (!device || !reply || capacity < 2) return Fail(error, ErrorFromErrno(EINVAL));
  return device->Backend().QueryDeviceId(reply, capacity, got, timeoutMs, error);
}

UsbReadResult ReadUsbDevice(UsbDevice* device, unsigned char* buffer, std::size_t capacity) {
  if (!device) return UsbReadResult{UsbReadOutcome::Failed, 0, ErrorFromErrno(EBADF)};
  device->BeginRead();
  const UsbReadResult result = device->Backend().Read(buffer, capacity, device->Wake());
  device->EndRead();
  return result;
}

void InterruptUsbRead(UsbDevice* device) {
  if (device) device->Wake().Signal();
}

void ResetUsbReadInterrupt(UsbDevice* device) {
  if (device) device->Wake().Reset();
}

bool WriteUsbDevice(UsbDevice* device, const void* data, std::size_t n, int timeoutMs,
                    std::size_t* written, Error* error) {
  if (written) *written = 0;
  if (!device) return Fail(error, ErrorFromErrno(EBADF));
  if (n == 0) return true;
  if (!data) return Fail(error, ErrorFromErrno(EINVAL));
  return device->Backend().Write(static_cast<const unsigned char*>(data), n, timeoutMs, written,
                                 error);
}

}  // namespace os
