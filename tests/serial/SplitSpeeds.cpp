/*
 * Sets both speed fields, the input one shifted by IBSHIFT, to BOTHER, so the kernel takes the two
 * numeric rates separately.
 */
#include <sys/ioctl.h>
#include <asm/termbits.h>

#include "SplitSpeeds.h"

bool SetSplitExactSpeeds(int fd, std::uint32_t input, std::uint32_t output) {
  termios2 settings{};
  if (::ioctl(fd, TCGETS2, &settings) != 0) return false;
  settings.c_cflag &= ~(CBAUD | CIBAUD);
  settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
  settings.c_ispeed = input;
  settings.c_ospeed = output;
  return ::ioctl(fd, TCSETS2, &settings) == 0;
}
