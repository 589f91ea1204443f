#include "ports/UsbDisplayName.h"

#include "ports/UsbDeviceList.h"

std::string UsbDisplayName(const std::string& friendlyName, const std::string& description,
                           const std::string& path) {
  const auto fits = [](const std::string& name) {
    return !name.empty() && name.size() <= MaxDisplayNameLength;
  };
  if (fits(friendlyName)) return friendlyName;
  if (fits(description)) return description;
  return path.substr(0, MaxDisplayNameLength);
}
