/*
 * Reads a port's modem lines from the kernel, unless an installed source, held in one atomic
 * pointer, answers instead.
 */
#include "ModemLines.h"

#include <sys/ioctl.h>

#include <atomic>
#include <cerrno>

namespace os {
namespace {
std::atomic<ModemLineSource*> installedSource{nullptr};
}  // namespace

std::optional<ModemLines> ReadKernelModemLines(int fd) {
  int bits = 0;
  int result;
  // Only a call interrupted by a signal is repeated; ENOTTY, say, gives nullopt at once.
  do {
    result = ::ioctl(fd, TIOCMGET, &bits);
  } while (result != 0 && errno == EINTR);
  if (result != 0) return std::nullopt;
  return ModemLines{(bits & TIOCM_CTS) != 0, (bits & TIOCM_DSR) != 0, (bits & TIOCM_RI) != 0,
                    (bits & TIOCM_CD) != 0};
}

std::optional<ModemLines> ReadModemLines(int fd) {
  // Acquire pairs with the release store below, so a source set up before installation is seen
  // complete here.
  if (ModemLineSource* source = installedSource.load(std::memory_order_acquire)) {
    return source->Read(fd);
  }
  return ReadKernelModemLines(fd);
}

void SetModemLineSourceForTesting(ModemLineSource* source) {
  installedSource.store(source, std::memory_order_release);
}

}  // namespace os
