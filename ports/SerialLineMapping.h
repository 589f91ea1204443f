// What the six line-setting fields of a SerialSettings record mean on the
// wire. Every byte value of every field has a result: values outside the
// setup window's choices fall back as the comments in the .cpp say.
#pragma once

#include <cstdint>

#include "os/SerialLineSettings.h"
#include "ports/SerialSettings.h"

// 300 ... 921600 for BaudIndex 0 ... 14; 9600 for any other index.
std::uint32_t BaudRateFor(std::uint8_t baudIndex);

os::SerialLineSettings LineSettingsFor(const SerialSettings& settings);
