#pragma once
// What a patch host is. It is written NAME or NAME:PORT (updater.uif, --host,
// the default host); http://NAME[:PORT] names the same host, and
// https://NAME[:PORT] asks it for the same paths over TLS. Every program reads a
// host text through CPatchHost, so that the window, velmor update, host-check
// and the publisher's checks agree on what a host is.
#include <string>
#include <string_view>

class CPatchHost {
public:
    CPatchHost() : CPatchHost(std::string_view()) {}
    explicit CPatchHost(std::string_view text);

    // The text as it was given.
    const std::string& Text() const { return m_text; }
    bool IsValid() const { return m_problem.empty(); }
    // Why the text is no host, and what a host looks like; empty for a host.
    const std::string& Problem() const { return m_problem; }
    // NAME[:PORT]; empty for a text that is no host.
    const std::string& Authority() const { return m_authority; }
    bool UsesTls() const { return m_bTls; }
    // The URL of a path ("/velmor/UpdateVersion.ini") on the host; empty for a
    // text that is no host, which nobody asks.
    std::string Url(std::string_view path) const;

private:
    std::string Check(std::string_view text);

    std::string m_text;
    std::string m_authority;
    std::string m_problem;
    bool m_bTls = false;
};
