// Preloaded into a serial terminal under test: a pseudo-terminal has no modem
// lines, so TIOCMGET, TIOCMSET, TIOCMBIS and TIOCMBIC fail with ENOTTY, and
// some terminals close the port when they do. On a terminal device where the
// real call fails, these four succeed and report CTS, DSR and CD up (and DTR,
// RTS as raised). Every other call goes through unchanged.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <unistd.h>

int ioctl(int fd, unsigned long request, ...) {
  static int (*real_ioctl)(int, unsigned long, ...);
  if (!real_ioctl) real_ioctl = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
  va_list args;
  va_start(args, request);
  void* argument = va_arg(args, void*);
  va_end(args);

  const int result = real_ioctl(fd, request, argument);
  const int is_modem_request =
      request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
  if (result == 0 || !is_modem_request) return result;
  const int saved = errno;
  if (!isatty(fd)) {
    errno = saved;
    return result;
  }
  if (request == TIOCMGET && argument)
    *(int*)argument = TIOCM_CTS | TIOCM_DSR | TIOCM_CD | TIOCM_DTR | TIOCM_RTS;
  return 0;
}
