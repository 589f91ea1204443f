// How the program's device names ("COM3", "LPT1") reach Linux devices: an
// entry of that name in the device-name folder (the working folder at start,
// typically a symlink such as COM3 -> /dev/ttyUSB0) wins; otherwise the
// caller's fallback device node is used.
#pragma once

#include <string>

namespace os {

// Set once at start-up to the working folder; until then the current
// directory is used.
void SetDeviceNameFolder(const std::string& folder);
std::string DeviceNameFolder();
std::string ResolveDeviceName(const std::string& name, const std::string& fallbackDevice);

}  // namespace os
