// Serial port speeds of any value (standard or not) through termios2, for the line layer and
// the voice library alike; kept apart because <asm/termbits.h> clashes with <termios.h>.
#pragma once

namespace pelmar {

// Sets input and output speed to any rate (BOTHER); false when the driver refuses.
bool setAnySpeed(int fd, int bitsPerSecond);
// The output speed the driver holds; 0 when it cannot be read.
int readSpeed(int fd);

}  // namespace pelmar
