// The modem-status lines of a serial port, read through a replaceable
// source. The kernel's source asks TIOCMGET; tests install their own source
// because pseudo-terminals cannot report modem lines (ENOTTY).
#pragma once

#include <optional>

namespace os {

struct ModemLines {
  bool cts = false;
  bool dsr = false;
  bool ring = false;
  bool carrier = false;  // CD

  bool operator==(const ModemLines&) const = default;
};

class ModemLineSource {
 public:
  virtual ~ModemLineSource() = default;
  // The lines of the port open on `fd`; nullopt when it cannot report them.
  virtual std::optional<ModemLines> Read(int fd) = 0;
};

// Reads through the installed source, or the kernel when none is installed.
std::optional<ModemLines> ReadModemLines(int fd);

// For tests only: makes every later ReadModemLines ask `source` (nullptr
// restores the kernel). The caller keeps `source` alive until it is replaced.
// Safe to call from any thread; the switch itself is atomic.
void SetModemLineSourceForTesting(ModemLineSource* source);

// The kernel's answer (TIOCMGET), bypassing any installed source.
std::optional<ModemLines> ReadKernelModemLines(int fd);

}  // namespace os
