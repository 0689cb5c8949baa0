/*
 * Builds a 4096-byte zeroed head with the two markers a Windows program check reads, then appends
 * the caller's tail.
 */
#include "tests/support/WindowsProgram.h"

namespace testsupport {

std::string WindowsProgram(const std::string& tail) {
    std::string program(4096, '\0');
    program.replace(0, 2, "MZ");
    // This byte, with the zeros after it, reads as the 32-bit offset 0x80 where the signature is
    // placed.
    program[0x3C] = static_cast<char>(0x80);
    program.replace(0x80, 4, std::string("PE\0\0", 4));
    return program + tail;
}

}  // namespace testsupport
