/*
 * Joins one fragment per setting into a line; each fragment carries its own separator, so an
 * omitted one leaves no stray comma.
 */
#include "SerialSettingsText.h"

#include <array>
#include <cstddef>

namespace {

// N comes from the table passed in, so the bound follows its length.
template <std::size_t N>
const char* Piece(const std::array<const char*, N>& pieces, std::uint8_t index) {
  return index < N ? pieces[index] : "";
}

// Positions are the stored indices, so an entry inserted in the middle would relabel saved
// settings.
constexpr std::array<const char*, 15> BaudPieces{
    "300,",   "600,",   "1200,",   "2400,",   "4800,",   "9600,",   "14400,",  "19200,",
    "38400,", "56000,", "57600,", "115200,", "230400,", "460800,", "921600,"};
constexpr std::array<const char*, 3> ParityPieces{"N,", "O,", "E,"};
constexpr std::array<const char*, 2> DataBitPieces{"7,", "8,"};
constexpr std::array<const char*, 3> StopBitPieces{"1 ", "1.5 ", "2 "};
constexpr std::array<const char*, 3> HardHsPieces{"None ", "RTS ", "RTS/CTS "};
constexpr std::array<const char*, 2> SoftHsPieces{"", " Xon/Xoff "};

}  // namespace

std::string SerialSettingsText(const SerialSettings& s) {
  std::string text;
  // ComIndex counts from 0, so 0 shows as COM1.
  if (s.ComIndex <= MaxComIndex) text += "COM" + std::to_string(s.ComIndex + 1) + " ";
  text += Piece(BaudPieces, s.BaudIndex);
  text += Piece(ParityPieces, s.ParityIndex);
  text += Piece(DataBitPieces, s.DataBitIndex);
  text += Piece(StopBitPieces, s.StopBitIndex);
  text += Piece(HardHsPieces, s.HardHsIndex);
  text += Piece(SoftHsPieces, s.SoftHsIndex);
  return text;
}
