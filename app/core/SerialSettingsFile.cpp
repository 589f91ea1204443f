/*
 * Moves the serial settings between their struct and the file as raw bytes, so the struct's field
 * order is the file format. Bytes read back pass through a range check that replaces each bad
 * field on its own.
 */
#include "SerialSettingsFile.h"

#include "os/File.h"

void BringSerialSettingsIntoRange(SerialSettings& s) {
  if (s.ComIndex > MaxComIndex) s.ComIndex = 0;
  // Index 5 is 9600 baud in the table of SerialSettingsText, and data bit index 1 below is 8 bits.
  if (s.BaudIndex > MaxBaudIndex) s.BaudIndex = 5;
  if (s.DataBitIndex > MaxDataBitIndex) s.DataBitIndex = 1;
  if (s.ParityIndex > MaxParityIndex) s.ParityIndex = 0;
  if (s.StopBitIndex > MaxStopBitIndex) s.StopBitIndex = 0;
  if (s.HardHsIndex > MaxHardHsIndex) s.HardHsIndex = 2;  // the port runs RTS/CTS for these
  if (s.SoftHsIndex > MaxSoftHsIndex) s.SoftHsIndex = 0;
}

void DecodeSerialSettings(const std::uint8_t* data, std::size_t size, SerialSettings& settings) {
  unsigned char* fields = reinterpret_cast<unsigned char*>(&settings);
  // Both bounds matter: a short input leaves the later fields alone, and bytes past the struct are
  // ignored. With size 2 only fields[0] and fields[1] change.
  for (std::size_t i = 0; i < size && i < sizeof(SerialSettings); ++i) fields[i] = data[i];
  BringSerialSettingsIntoRange(settings);
}

void LoadSerialSettingsFile(const std::string& workFolder, SerialSettings& settings) {
  os::File file = os::File::Open(os::JoinPath(workFolder, SerialSettingsFileName),
                                 {os::File::Access::Read, os::File::Disposition::OpenExisting,
                                  /*exclusive=*/true, /*writeThrough=*/false, /*append=*/false,
                                  /*regularOnly=*/true});
  if (!file.IsOpen()) {
    settings = DefaultSerialSettings;
    return;
  }
  // The bytes that arrive replace the first fields; the rest keep their values.
  std::uint8_t bytes[sizeof(SerialSettings)];
  const std::int64_t got = file.Read(bytes, sizeof bytes);
  file.Close();
  // A failed read counts as zero bytes: the caller's values stay, brought into range, whereas a
  // failed open gives the defaults.
  DecodeSerialSettings(bytes, got > 0 ? static_cast<std::size_t>(got) : 0, settings);
}

bool SaveSerialSettingsFile(const std::string& workFolder, const SerialSettings& settings) {
  os::File file = os::File::Open(os::JoinPath(workFolder, SerialSettingsFileName),
                                 {os::File::Access::ReadWrite, os::File::Disposition::CreateAlways,
                                  /*exclusive=*/true, /*writeThrough=*/true, /*append=*/false,
                                  /*regularOnly=*/true});
  if (!file.IsOpen()) return false;
  // The bytes go out in the order DecodeSerialSettings copies them back.
  file.Write(&settings, sizeof settings);
  file.Close();
  return true;
}
