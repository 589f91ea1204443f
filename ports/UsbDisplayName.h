// The name a USB device is listed under: its own strings (friendly name),
// else udev's hardware-database names (description), else its device path.
// A name longer than MaxDisplayNameLength does not fit and the next choice is
// taken; the path, the last choice, is cut to fit.
#pragma once

#include <string>

std::string UsbDisplayName(const std::string& friendlyName, const std::string& description,
                           const std::string& path);
