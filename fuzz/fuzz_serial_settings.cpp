// Feeds arbitrary bytes to the "Varnolt.dat" decoder: every field must end
// within its valid values, and a field within range must be the file's byte.
// The same bytes then go through the loader as a real "Varnolt.dat": it must
// give what the decoder gave.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "FuzzFolder.h"
#include "app/core/SerialSettingsFile.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Fields the file does not reach keep their earlier values: start from
  // values in range, as the window's record always is.
  SerialSettings settings{3, 7, 0, 2, 1, 0, 1};
  const SerialSettings before = settings;
  DecodeSerialSettings(data, size, settings);

  const std::uint8_t max[7] = {MaxComIndex,     MaxBaudIndex,   MaxDataBitIndex, MaxParityIndex,
                               MaxStopBitIndex, MaxHardHsIndex, MaxSoftHsIndex};
  const auto* fields = reinterpret_cast<const std::uint8_t*>(&settings);
  const auto* earlier = reinterpret_cast<const std::uint8_t*>(&before);
  for (std::size_t i = 0; i < 7; ++i) {
    Require(fields[i] <= max[i], "a field is out of range");
    if (i >= size) Require(fields[i] == earlier[i], "a field beyond the file changed");
    else if (data[i] <= max[i]) Require(fields[i] == data[i], "a field in range was replaced");
  }

  WriteFuzzFile(SerialSettingsFileName, data, size);
  SerialSettings loaded = before;
  LoadSerialSettingsFile(FuzzFolder(), loaded);
  Require(loaded == settings, "the loader's settings differ from the decoder's");
  return 0;
}
