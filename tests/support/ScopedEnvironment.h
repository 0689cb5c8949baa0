#pragma once
// An environment variable set (or removed) for as long as the object lives, then
// restored: for the platform services that read the environment (lock and state
// folders, Wine's prefix, PATH, the time zone) and the programs a test starts.
#include <optional>
#include <string>

namespace testsupport {

class CScopedEnvironment {
public:
    CScopedEnvironment(const char* name, const std::optional<std::string>& value);
    ~CScopedEnvironment();
    CScopedEnvironment(const CScopedEnvironment&) = delete;
    CScopedEnvironment& operator=(const CScopedEnvironment&) = delete;

private:
    std::string m_name;
    std::optional<std::string> m_previous;
};

}  // namespace testsupport
