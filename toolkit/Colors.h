// The named colours the windows use.
#pragma once

#include <QColor>

inline const QColor clLime{0, 255, 0};
inline const QColor clRed{255, 0, 0};
inline const QColor clYellow{255, 255, 0};
inline const QColor clPurple{128, 0, 128};
inline const QColor clWindowText{0, 0, 0};
inline const QColor clWhite{255, 255, 255};
inline const QColor clBlack{0, 0, 0};
// The face colour of buttons and windows (the classic light grey).
inline const QColor clBtnFace{240, 240, 240};
