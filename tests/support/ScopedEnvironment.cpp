/*
 * Saves a variable's value before setting or unsetting it. The destructor puts back that saved
 * value, or removes the variable when it had none.
 */
#include "tests/support/ScopedEnvironment.h"

#include <cstdlib>

namespace testsupport {

CScopedEnvironment::CScopedEnvironment(const char* name, const std::optional<std::string>& value) : m_name(name) {
    if (const char* previous = std::getenv(name)) m_previous = previous;
    if (value) {
        setenv(name, value->c_str(), 1);
    } else {
        unsetenv(name);
    }
}

CScopedEnvironment::~CScopedEnvironment() {
    if (m_previous) {
        setenv(m_name.c_str(), m_previous->c_str(), 1);
    } else {
        unsetenv(m_name.c_str());
    }
}

}  // namespace testsupport
