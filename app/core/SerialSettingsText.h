// The serial settings as one line for the status bar, e.g.
// "COM1 9600,N,8,1 RTS ". Parity comes before data bits.
#pragma once

#include <string>

#include "ports/SerialSettings.h"

// Every field must lie within its valid values (the settings loader and the
// setup window keep them there); a field outside them adds nothing.
std::string SerialSettingsText(const SerialSettings& settings);
