// Only these two system headers: <asm/termbits.h> cannot be combined with
// <termios.h>.
#include <sys/ioctl.h>
#include <asm/termbits.h>

#include <cerrno>

#include "Termios2Speed.h"

namespace os {
namespace {
int Ioctl(int fd, unsigned long request, termios2* settings) {
  int result;
  do {
    result = ::ioctl(fd, request, settings);
  } while (result != 0 && errno == EINTR);
  return result == 0 ? 0 : errno;
}
}  // namespace

Error SetExactLineSpeed(int fd, std::uint32_t baud) {
  termios2 settings{};
  if (int e = Ioctl(fd, TCGETS2, &settings)) return ErrorFromErrno(e);
  // CIBAUD cleared: the input speed follows the output speed.
  settings.c_cflag &= ~(CBAUD | CIBAUD);
  settings.c_cflag |= BOTHER;
  settings.c_ispeed = baud;
  settings.c_ospeed = baud;
  if (int e = Ioctl(fd, TCSETS2, &settings)) return ErrorFromErrno(e);
  return Error{};
}

std::optional<LineSpeeds> ReadLineSpeeds(int fd) {
  termios2 settings{};
  if (Ioctl(fd, TCGETS2, &settings) != 0) return std::nullopt;
  return LineSpeeds{settings.c_ispeed, settings.c_ospeed};
}

}  // namespace os
