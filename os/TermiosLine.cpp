/*
 * Edits termios records in memory and makes no call on the port; SerialDevice reads the record and
 * writes it back. MakeRaw serves the open and SetLineFields each later change of settings, so the
 * two touch separate fields apart from c_iflag and c_cflag, where they change different bits.
 */
#include "TermiosLine.h"

namespace os {

void MakeRaw(termios& settings) {
  // With these off, a break is read as a zero byte. INPCK, IXON and IXOFF are left to
  // SetLineFields.
  settings.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                             ICRNL | IUCLC);
  settings.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  settings.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  settings.c_cflag |= CLOCAL | CREAD;
  settings.c_cflag &= ~static_cast<tcflag_t>(HUPCL);
  settings.c_cc[VMIN] = 0;
  settings.c_cc[VTIME] = 0;
}

std::optional<speed_t> StandardSpeed(std::uint32_t baud) {
  switch (baud) {
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return std::nullopt;
  }
}

bool SetLineFields(termios& settings, const SerialLineSettings& line) {
  // Both refusals come before the first change, so a false result leaves the record untouched.
  if (line.stopBits == StopBits::OneAndHalf) return false;
  if (line.dataBits != 7 && line.dataBits != 8) return false;

  tcflag_t cflag = settings.c_cflag;
  // Cleared before setting because CSIZE is a field of several bits: CS7 ORed onto an old CS8
  // would still read as CS8. A leftover CMSPAR would turn odd or even parity into mark or space.
  cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
  cflag |= line.dataBits == 7 ? CS7 : CS8;
  if (line.parity != Parity::None) cflag |= PARENB;
  if (line.parity == Parity::Odd) cflag |= PARODD;
  if (line.stopBits == StopBits::Two) cflag |= CSTOPB;
  if (line.rtsCtsHandshake) cflag |= CRTSCTS;
  settings.c_cflag = cflag;

  if (line.parity != Parity::None) {
    settings.c_iflag |= INPCK;
  } else {
    settings.c_iflag &= ~static_cast<tcflag_t>(INPCK);
  }
  if (line.xonXoff) {
    settings.c_iflag |= IXON | IXOFF;
  } else {
    settings.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF);
  }

  // A rate such as 14400 skips this block; SerialDevice then sets it with SetExactLineSpeed after
  // writing the record.
  if (auto speed = StandardSpeed(line.baud)) {
    // A speed set earlier through termios2 leaves BOTHER in CIBAUD; cleared,
    // the input speed follows the output speed again.
    settings.c_cflag &= ~static_cast<tcflag_t>(CIBAUD);
    cfsetispeed(&settings, *speed);
    cfsetospeed(&settings, *speed);
  }
  return true;
}

}  // namespace os
