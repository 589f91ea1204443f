#include "DeviceNames.h"

#include <sys/stat.h>

#include <mutex>

#include "File.h"

namespace os {
namespace {
std::mutex folderLock;
std::string folderValue;
}  // namespace

void SetDeviceNameFolder(const std::string& folder) {
  std::lock_guard<std::mutex> guard(folderLock);
  folderValue = folder;
}

std::string DeviceNameFolder() {
  std::lock_guard<std::mutex> guard(folderLock);
  return folderValue.empty() ? CurrentDirectory() : folderValue;
}

std::string ResolveDeviceName(const std::string& name, const std::string& fallbackDevice) {
  const std::string local = JoinPath(DeviceNameFolder(), name);
  struct stat st {};
  // lstat: a symlink whose target has gone still names the user's choice, and
  // opening it then fails as a missing device should.
  if (::lstat(local.c_str(), &st) == 0) return local;
  return fallbackDevice;
}

}  // namespace os
