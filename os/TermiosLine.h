// Edits of a termios record for SerialDevice; private to the OS layer (it
// includes <termios.h>, which must not reach the layers above).
#pragma once

#include <termios.h>

#include <cstdint>
#include <optional>

#include "SerialLineSettings.h"

namespace os {

// Bytes pass as they are: no echo, no canonical input, no CR/LF translation,
// no signal characters, no output processing. The receiver is on, modem
// control lines are ignored for opening, closing leaves DTR and RTS alone
// (HUPCL off), and a read returns at once with what is waiting.
void MakeRaw(termios& settings);

// The Bnnn constant of a standard rate, nullopt for any other rate.
std::optional<speed_t> StandardSpeed(std::uint32_t baud);

// Sets data bits, parity and its checking, stop bits, CRTSCTS and XON/XOFF,
// and the speed when it is a standard one (otherwise the speed bits stay as
// they are, for termios2 to set). Every other field keeps its value. False
// when termios cannot express the settings (1.5 stop bits).
bool SetLineFields(termios& settings, const SerialLineSettings& line);

}  // namespace os
