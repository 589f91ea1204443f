// Written by tools/make-logo: pixels of the logo drawing, each in the middle
// of a flat area, to compare with the decoded app/logo.jpg.
#pragma once

struct LogoProbe {
  int x;
  int y;
  int grey;
};

inline constexpr int LogoSize = 166;
inline constexpr LogoProbe LogoProbes[] = {
    {1, 1, 255},
    {164, 164, 255},
    {83, 22, 255},
    {10, 83, 40},
    {63, 76, 16},
    {103, 76, 16},
};
