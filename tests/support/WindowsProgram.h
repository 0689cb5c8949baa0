#pragma once
// The head of a Windows program, as the launcher's and host-check's tests of an
// executable look at it: "MZ", and at the offset 0x3C gives, "PE\0\0".
#include <string>

namespace testsupport {

// `tail` follows the head, so that two programs can differ.
std::string WindowsProgram(const std::string& tail = "");

}  // namespace testsupport
