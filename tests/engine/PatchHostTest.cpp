// What a patch host text is: the forms every program takes, and what each
// malformed one is told.
#include <gtest/gtest.h>

#include "engine/records/PatchHost.h"

namespace enginetest {
namespace {

TEST(PatchHostTest, HostsWithAndWithoutAScheme) {
    struct Case {
        const char* text;
        const char* url;  // of the published list
    } cases[] = {
        {"patch.example.com", "http://patch.example.com/velmor/UpdateVersion.ini"},
        {"127.0.0.1:8080", "http://127.0.0.1:8080/velmor/UpdateVersion.ini"},
        {"http://patch.example.com", "http://patch.example.com/velmor/UpdateVersion.ini"},
        {"HTTP://patch.example.com:81/", "http://patch.example.com:81/velmor/UpdateVersion.ini"},
        {"https://patch.example.com", "https://patch.example.com/velmor/UpdateVersion.ini"},
        {"https://[::1]:8443", "https://[::1]:8443/velmor/UpdateVersion.ini"},
        {"[2001:db8::1]", "http://[2001:db8::1]/velmor/UpdateVersion.ini"},
        {"补丁.example", "http://补丁.example/velmor/UpdateVersion.ini"},
        {"my_host-2.lan:65535", "http://my_host-2.lan:65535/velmor/UpdateVersion.ini"},
    };
    for (const Case& c : cases) {
        CPatchHost host(c.text);
        EXPECT_TRUE(host.IsValid()) << c.text << ": " << host.Problem();
        EXPECT_EQ(host.Text(), c.text);
        EXPECT_EQ(VersionListUrl(host), c.url);
        EXPECT_EQ(host.UsesTls(), std::string(c.url).starts_with("https:")) << c.text;
    }
}

// Nothing of a malformed host is ever asked for; the message says what is wrong
// and what a host looks like.
TEST(PatchHostTest, MalformedHostsAreToldWhatAHostLooksLike) {
    // `why` is a fragment searched for anywhere in Problem(), so a case can pin just the reason;
    // where it starts with a quote, as in "'' names no host", it also pins how the text is echoed,
    // with control characters shown as escapes like \x0D.
    struct Case {
        std::string text;
        std::string why;
    } cases[] = {
        {"", "'' names no host"},
        {"http://", "names no host"},
        {"http://patch.example.com/velmor/",
         "is a URL with a path (the launcher adds /velmor/... itself); write "
         "'patch.example.com'"},
        {"https://h:8443/velmor",
         "is a URL with a path (the launcher adds /velmor/... itself); write 'https://h:8443'"},
        {"/", "is a URL with a path"},
        {"h/../../b", "is a URL with a path"},
        {"h/?x=", "is a URL with a path"},
        {"h#", "is a URL with a path"},
        {"ftp://h", "names a scheme other than http:// and https://"},
        {"exa mple", "holds a blank"},
        {"host\r\nX-Injected: 1", "'host\\x0D\\x0AX-Injected: 1' holds '\\x0D'"},
        {"%00", "holds '%'"},
        {"user@h", "holds a user name ('@')"},
        {"h:99999", "has the port '99999', not a number from 1 to 65535"},
        {"h:0", "has the port '0'"},
        {"h:", "has the port ''"},
        {":80", "names no host before its port"},
        {"::1", "holds more than one ':' (an IPv6 address is written in brackets: [::1]:8080)"},
        {"[::1", "opens an IPv6 address with '[' and never closes it"},
        {"[::1]x", "holds 'x' after its IPv6 address"},
        {"[fe80::1%eth0]", "holds '%' in its IPv6 address"},
    };
    const std::string form =
        ": a patch host is written NAME or NAME:PORT (patch.example.com, 10.0.0.5:8080), either of them perhaps "
        "after http:// or https://";
    for (const Case& c : cases) {
        CPatchHost host(c.text);
        EXPECT_FALSE(host.IsValid()) << c.text;
        EXPECT_NE(host.Problem().find(c.why), std::string::npos) << host.Problem();
        EXPECT_TRUE(host.Problem().starts_with("the patch host '")) << host.Problem();
        EXPECT_TRUE(host.Problem().ends_with(form)) << host.Problem();
        // An invalid host yields an empty list URL, so nothing can be requested from it; the cases
        // cover the port edges (0, empty, 99999), any '/', '?' or '#' counted as a path, a user
        // name, and '%' both bare and as an IPv6 zone.
        EXPECT_EQ(VersionListUrl(host), "") << c.text;
    }
}

}  // namespace
}  // namespace enginetest
