// A USB device reached through usbfs (/dev/bus/usb/BBB/DDD) with libusb: its
// printer interface, else the first interface with a bulk OUT endpoint, is
// claimed (a bound kernel driver is detached while claimed and reattached on
// close); writes go to that endpoint, reads come from the interface's bulk IN
// endpoint, and the device ID is the printer class's GET_DEVICE_ID request.
//
// A bulk IN transfer shorter than the packet the device sends ends in
// overflow and loses the packet, and a high-speed device sends up to 512
// bytes in one. So each read asks for one whole packet and hands out what
// the caller asks for, keeping the rest for the next read.
//
// Each open device has its own libusb context and one thread that handles its
// events; every transfer is asynchronous and its caller waits for the
// completion, so a read can be woken by cancelling its transfer.
#include <libusb.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "UsbBackend.h"

namespace os {
namespace {

constexpr std::uint8_t kPrinterClassRequestType = 0xA1;  // class, interface, device-to-host
constexpr std::uint8_t kGetDeviceId = 0;

int ErrnoFromLibusb(int code) {
  switch (code) {
    case LIBUSB_SUCCESS: return 0;
    case LIBUSB_ERROR_IO: return EIO;
    case LIBUSB_ERROR_INVALID_PARAM: return EINVAL;
    case LIBUSB_ERROR_ACCESS: return EACCES;
    case LIBUSB_ERROR_NO_DEVICE: return ENODEV;
    case LIBUSB_ERROR_NOT_FOUND: return ENOENT;
    case LIBUSB_ERROR_BUSY: return EBUSY;
    case LIBUSB_ERROR_TIMEOUT: return ETIMEDOUT;
    case LIBUSB_ERROR_OVERFLOW: return EOVERFLOW;
    case LIBUSB_ERROR_PIPE: return EPIPE;
    case LIBUSB_ERROR_INTERRUPTED: return EINTR;
    case LIBUSB_ERROR_NO_MEM: return ENOMEM;
    case LIBUSB_ERROR_NOT_SUPPORTED: return ENOTSUP;
    default: return EIO;
  }
}

int ErrnoFromStatus(libusb_transfer_status status) {
  switch (status) {
    case LIBUSB_TRANSFER_COMPLETED: return 0;
    case LIBUSB_TRANSFER_TIMED_OUT: return ETIMEDOUT;
    case LIBUSB_TRANSFER_CANCELLED: return ECANCELED;
    case LIBUSB_TRANSFER_STALL: return EPIPE;
    case LIBUSB_TRANSFER_NO_DEVICE: return ENODEV;
    case LIBUSB_TRANSFER_OVERFLOW: return EOVERFLOW;
    default: return EIO;
  }
}

Error LibusbError(int code) { return ErrorFromErrno(ErrnoFromLibusb(code)); }

// Where a transfer's completion is announced; the waiter owns it.
struct Completion {
  std::mutex* mutex;
  std::condition_variable* changed;
  bool done = false;
};

void LIBUSB_CALL OnTransferDone(libusb_transfer* transfer) {
  auto* completion = static_cast<Completion*>(transfer->user_data);
  // Notified under the lock: the waiter may free the condition variable as
  // soon as it sees `done`.
  std::lock_guard<std::mutex> lock(*completion->mutex);
  completion->done = true;
  completion->changed->notify_all();
}

struct TransferDeleter {
  void operator()(libusb_transfer* transfer) const { libusb_free_transfer(transfer); }
};
using TransferPtr = std::unique_ptr<libusb_transfer, TransferDeleter>;

// The interface the device is talked to through.
struct PrinterInterface {
  int number = -1;
  int alternate = 0;
  int configIndex = 0;
  unsigned char bulkOut = 0;
  unsigned char bulkIn = 0;  // 0: the interface sends nothing back
  std::size_t bulkInPacket = 0;  // the IN endpoint's largest packet
};

// The packet size field of an endpoint; bits 11 and 12 count extra
// transactions of periodic endpoints and say nothing of a bulk packet.
std::size_t PacketSize(const libusb_endpoint_descriptor& endpoint) {
  const std::size_t size = endpoint.wMaxPacketSize & 0x7FF;
  return size > 0 ? size : 64;  // a descriptor without one: the full-speed size
}

bool IsBulk(const libusb_endpoint_descriptor& endpoint) {
  return (endpoint.bmAttributes & 0x03) == LIBUSB_TRANSFER_TYPE_BULK;
}

bool FindPrinterInterface(libusb_device* device, PrinterInterface* found) {
  libusb_config_descriptor* config = nullptr;
  if (libusb_get_active_config_descriptor(device, &config) != 0) return false;
  // A printer-class interface is taken over any other with a bulk OUT
  // endpoint: on a multi-function device the first such interface may be a
  // disk or a scanner.
  bool ok = false;
  bool printer = false;
  for (int i = 0; i < config->bNumInterfaces && !printer; ++i) {
    const libusb_interface& interface = config->interface[i];
    for (int a = 0; a < interface.num_altsetting && !printer; ++a) {
      const libusb_interface_descriptor& setting = interface.altsetting[a];
      PrinterInterface candidate;
      for (int e = 0; e < setting.bNumEndpoints; ++e) {
        const libusb_endpoint_descriptor& endpoint = setting.endpoint[e];
        if (!IsBulk(endpoint)) continue;
        const bool in = endpoint.bEndpointAddress & LIBUSB_ENDPOINT_IN;
        if (in && !candidate.bulkIn) {
          candidate.bulkIn = endpoint.bEndpointAddress;
          candidate.bulkInPacket = PacketSize(endpoint);
        }
        if (!in && !candidate.bulkOut) candidate.bulkOut = endpoint.bEndpointAddress;
      }
      if (!candidate.bulkOut) continue;
      printer = setting.bInterfaceClass == LIBUSB_CLASS_PRINTER;
      if (ok && !printer) continue;
      candidate.number = setting.bInterfaceNumber;
      candidate.alternate = setting.bAlternateSetting;
      *found = candidate;
      ok = true;
    }
  }
  const int value = config->bConfigurationValue;
  libusb_free_config_descriptor(config);
  if (!ok) return false;
  // GET_DEVICE_ID names the configuration by its index, not its value.
  libusb_device_descriptor descriptor{};
  if (libusb_get_device_descriptor(device, &descriptor) == 0) {
    for (int k = 0; k < descriptor.bNumConfigurations; ++k) {
      libusb_config_descriptor* other = nullptr;
      if (libusb_get_config_descriptor(device, static_cast<std::uint8_t>(k), &other) != 0) continue;
      const bool match = other->bConfigurationValue == value;
      libusb_free_config_descriptor(other);
      if (match) {
        found->configIndex = k;
        break;
      }
    }
  }
  return true;
}

class UsbfsDevice : public UsbBackend {
 public:
  UsbfsDevice(libusb_context* context, libusb_device_handle* handle, PrinterInterface interface)
      : context_(context), handle_(handle), interface_(interface),
        readTransfer_(libusb_alloc_transfer(0)), packet_(interface.bulkInPacket) {
    events_ = std::thread([this] {
      while (!stop_.load()) {
        timeval tick{0, 200000};
        libusb_handle_events_timeout_completed(context_, &tick, nullptr);
      }
    });
  }

  ~UsbfsDevice() override {
    libusb_release_interface(handle_, interface_.number);  // reattaches a detached driver
    libusb_close(handle_);
    stop_.store(true);
    libusb_interrupt_event_handler(context_);
    events_.join();
    readTransfer_.reset();
    libusb_exit(context_);
  }

  UsbReadResult Read(unsigned char* buffer, std::size_t capacity, UsbReadWake& wake) override {
    std::lock_guard<std::mutex> one(readMutex_);
    if (!interface_.bulkIn || !readTransfer_) {
      // Nothing ever comes back: wait for the wake-up alone.
      std::unique_lock<std::mutex> lock(wake.mutex);
      wake.changed.wait(lock, [&] { return wake.signalledLocked(); });
      return UsbReadResult{UsbReadOutcome::Interrupted, 0, {}};
    }
    if (kept_ > 0) return Handed(HandOutKept(buffer, capacity));
    if (wake.Signalled()) return UsbReadResult{UsbReadOutcome::Interrupted, 0, {}};
    Completion completion{&wake.mutex, &wake.changed};
    libusb_transfer* transfer = readTransfer_.get();
    libusb_fill_bulk_transfer(transfer, handle_, interface_.bulkIn, packet_.data(),
                              static_cast<int>(packet_.size()), OnTransferDone, &completion, 0);
    const int submitted = libusb_submit_transfer(transfer);
    if (submitted != 0) return UsbReadResult{UsbReadOutcome::Failed, 0, LibusbError(submitted)};
    {
      std::unique_lock<std::mutex> lock(wake.mutex);
      wake.changed.wait(lock, [&] { return completion.done || wake.signalledLocked(); });
      if (!completion.done) {
        lock.unlock();
        libusb_cancel_transfer(transfer);
        lock.lock();
        wake.changed.wait(lock, [&] { return completion.done; });
      }
    }
    const auto count = std::min(static_cast<std::size_t>(transfer->actual_length), packet_.size());
    switch (transfer->status) {
      case LIBUSB_TRANSFER_COMPLETED: return Handed(Keep(count, buffer, capacity));
      case LIBUSB_TRANSFER_CANCELLED:
        // Bytes that arrived before the cancel took effect are handed over,
        // not lost.
        if (count > 0) return Handed(Keep(count, buffer, capacity));
        return UsbReadResult{UsbReadOutcome::Interrupted, 0, {}};
      case LIBUSB_TRANSFER_STALL: libusb_clear_halt(handle_, interface_.bulkIn); break;
      default: break;
    }
    return UsbReadResult{UsbReadOutcome::Failed, 0, ErrorFromErrno(ErrnoFromStatus(transfer->status))};
  }

  bool Write(const unsigned char* data, std::size_t n, int timeoutMs, std::size_t* written,
             Error* error) override {
    TransferPtr transfer(libusb_alloc_transfer(0));
    if (!transfer) return Fail(error, ErrorFromErrno(ENOMEM));
    std::vector<unsigned char> block(data, data + n);
    libusb_fill_bulk_transfer(transfer.get(), handle_, interface_.bulkOut, block.data(),
                              static_cast<int>(n), nullptr, nullptr, LibusbTimeout(timeoutMs));
    const int code = Run(transfer.get(), timeoutMs);
    if (code != 0) return Fail(error, LibusbError(code));
    const auto count = static_cast<std::size_t>(transfer->actual_length);
    if (written) *written = count;
    if (transfer->status == LIBUSB_TRANSFER_STALL) libusb_clear_halt(handle_, interface_.bulkOut);
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED)
      return Fail(error, ErrorFromErrno(ErrnoFromStatus(transfer->status)));
    if (count != n) return Fail(error, ErrorFromErrno(EIO));
    return true;
  }

  bool QueryDeviceId(unsigned char* reply, std::size_t capacity, std::size_t* got, int timeoutMs,
                     Error* error) override {
    TransferPtr transfer(libusb_alloc_transfer(0));
    if (!transfer) return Fail(error, ErrorFromErrno(ENOMEM));
    const auto length = static_cast<std::uint16_t>(std::min<std::size_t>(capacity, 0xFFFF));
    std::vector<unsigned char> buffer(LIBUSB_CONTROL_SETUP_SIZE + length, 0);
    libusb_fill_control_setup(buffer.data(), kPrinterClassRequestType, kGetDeviceId,
                              static_cast<std::uint16_t>(interface_.configIndex),
                              static_cast<std::uint16_t>((interface_.number << 8) | interface_.alternate),
                              length);
    libusb_fill_control_transfer(transfer.get(), handle_, buffer.data(), nullptr, nullptr,
                                 LibusbTimeout(timeoutMs));
    const int code = Run(transfer.get(), timeoutMs);
    if (code != 0) return Fail(error, LibusbError(code));
    if (transfer->status != LIBUSB_TRANSFER_COMPLETED)
      return Fail(error, ErrorFromErrno(ErrnoFromStatus(transfer->status)));
    const auto count = std::min<std::size_t>(static_cast<std::size_t>(transfer->actual_length), length);
    std::memcpy(reply, libusb_control_transfer_get_data(transfer.get()), count);
    if (got) *got = count;
    return true;
  }

 private:
  static unsigned LibusbTimeout(int timeoutMs) {
    return timeoutMs > 0 ? static_cast<unsigned>(timeoutMs) : 0;  // 0: no limit
  }

  // Submits the transfer and waits for its completion; libusb enforces the
  // transfer's own time-out, and a completion that is overdue even so is
  // cancelled. Returns a libusb error code of the submission.
  int Run(libusb_transfer* transfer, int timeoutMs) {
    std::mutex mutex;
    std::condition_variable changed;
    Completion completion{&mutex, &changed};
    transfer->callback = OnTransferDone;
    transfer->user_data = &completion;
    const int submitted = libusb_submit_transfer(transfer);
    if (submitted != 0) return submitted;
    std::unique_lock<std::mutex> lock(mutex);
    const auto done = [&] { return completion.done; };
    if (timeoutMs > 0 &&
        !changed.wait_for(lock, std::chrono::milliseconds(timeoutMs + 2000), done)) {
      lock.unlock();
      libusb_cancel_transfer(transfer);
      lock.lock();
    }
    changed.wait(lock, done);
    return 0;
  }

  // The bytes of the last packet that its read had no room for: they come
  // first at the next read. Under readMutex_.
  UsbReadResult Handed(std::size_t count) const {
    UsbReadResult result{UsbReadOutcome::Data, count, {}};
    result.more = kept_ > 0;
    return result;
  }
  std::size_t HandOutKept(unsigned char* buffer, std::size_t capacity) {
    const std::size_t given = std::min(kept_, capacity);
    std::memcpy(buffer, packet_.data() + keptFrom_, given);
    keptFrom_ += given;
    kept_ -= given;
    return given;
  }
  // A packet of `count` bytes has arrived in packet_: hands out what fits and
  // keeps the rest.
  std::size_t Keep(std::size_t count, unsigned char* buffer, std::size_t capacity) {
    const std::size_t given = std::min(count, capacity);
    std::memcpy(buffer, packet_.data(), given);
    keptFrom_ = given;
    kept_ = count - given;
    return given;
  }

  libusb_context* context_;
  libusb_device_handle* handle_;
  const PrinterInterface interface_;
  std::mutex readMutex_;  // one read at a time shares readTransfer_ and packet_
  TransferPtr readTransfer_;
  std::vector<unsigned char> packet_;  // one IN packet's room
  std::size_t keptFrom_ = 0;
  std::size_t kept_ = 0;
  std::atomic<bool> stop_{false};
  std::thread events_;
};

}  // namespace

bool IsUsbfsPath(const std::string& path, int* bus, int* address) {
  int b = 0, d = 0, used = 0;
  if (std::sscanf(path.c_str(), "/dev/bus/usb/%3d/%3d%n", &b, &d, &used) != 2) return false;
  if (static_cast<std::size_t>(used) != path.size() || b <= 0 || d <= 0) return false;
  if (bus) *bus = b;
  if (address) *address = d;
  return true;
}

std::shared_ptr<UsbBackend> OpenUsbfsNode(const std::string& path, Error* error) {
  int bus = 0, address = 0;
  if (!IsUsbfsPath(path, &bus, &address)) {
    Fail(error, ErrorFromErrno(EINVAL));
    return nullptr;
  }
  libusb_context* context = nullptr;
  int code = libusb_init(&context);
  if (code != 0) {
    Fail(error, LibusbError(code));
    return nullptr;
  }
  libusb_device** list = nullptr;
  const ssize_t count = libusb_get_device_list(context, &list);
  libusb_device* device = nullptr;
  for (ssize_t i = 0; i < count; ++i) {
    if (libusb_get_bus_number(list[i]) == bus && libusb_get_device_address(list[i]) == address) {
      device = list[i];
      break;
    }
  }
  libusb_device_handle* handle = nullptr;
  PrinterInterface interface;
  code = LIBUSB_ERROR_NOT_FOUND;
  if (device && !FindPrinterInterface(device, &interface)) code = LIBUSB_ERROR_NOT_SUPPORTED;
  else if (device) code = libusb_open(device, &handle);
  if (list) libusb_free_device_list(list, 1);  // an empty list is allocated too
  if (code == 0) {
    libusb_set_auto_detach_kernel_driver(handle, 1);  // not every platform can; then plain claim
    code = libusb_claim_interface(handle, interface.number);
    if (code == 0 && interface.alternate != 0)
      code = libusb_set_interface_alt_setting(handle, interface.number, interface.alternate);
    if (code != 0) libusb_close(handle);
  }
  if (code != 0) {
    libusb_exit(context);
    Fail(error, LibusbError(code));
    return nullptr;
  }
  try {
    return std::make_shared<UsbfsDevice>(context, handle, interface);
  } catch (const std::system_error&) {  // no thread for its events
    libusb_release_interface(handle, interface.number);
    libusb_close(handle);
    libusb_exit(context);
    Fail(error, ErrorFromErrno(EAGAIN));
    return nullptr;
  }
}

}  // namespace os
