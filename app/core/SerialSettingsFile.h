// "Varnolt.dat": the seven SerialSettings bytes in the working folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "ports/SerialSettings.h"

inline constexpr const char* SerialSettingsFileName = "Varnolt.dat";

// Fills `settings` from the file: the defaults when it cannot be opened; a
// short file replaces only the first fields; every field ends within range.
void LoadSerialSettingsFile(const std::string& workFolder, SerialSettings& settings);
// Rewrites the file with exactly seven bytes; false when it cannot be created.
bool SaveSerialSettingsFile(const std::string& workFolder, const SerialSettings& settings);
// The loader's rule on bytes already read: the first min(size, 7) bytes
// replace the first fields, the rest keep their values, then every field is
// brought into range.
void DecodeSerialSettings(const std::uint8_t* data, std::size_t size, SerialSettings& settings);
// Replaces each out-of-range field by the value the port functions use for it.
void BringSerialSettingsIntoRange(SerialSettings& settings);
