// Leaves a port at different exact input and output speeds, as another
// program may have left it (termios2; its header cannot meet <termios.h>).
#pragma once

#include <cstdint>

bool SetSplitExactSpeeds(int fd, std::uint32_t input, std::uint32_t output);
