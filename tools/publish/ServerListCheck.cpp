// The players' updater.uif, when the operator gives it: every patch host in it
// must be a host (the launcher adds "/velmor/..." itself), and the two news
// pages should say their charset, or the window may guess wrong and show their
// Chinese text garbled.
#include "platform/AsciiCase.h"

#include "launcher/core/UifFile.h"
#include "platform/CodePage.h"
#include "platform/FileSystem.h"
#include "tools/publish/HostAnswer.h"
#include "tools/publish/HostCheck.h"
#include "tools/publish/ServerListHosts.h"

namespace {

// Links 0 and 1 are the large and the small news page.
constexpr size_t kNewsPages = 2;

bool HasCharset(std::string_view contentType) {
    for (size_t i = 0; i < contentType.size(); ++i) {
        if (platform::StartsWithIgnoringAsciiCase(contentType.substr(i), "charset=")) return true;
    }
    return false;
}

class CServerListCheck : public IHostCheck {
public:
    void Run(HostCheckRun& run) override {
        const std::string& path = run.options.uifPath;
        if (path.empty()) return;
        std::optional<std::string> bytes =
            platform::RegularFileExists(path) ? platform::ReadWholeFile(path) : std::nullopt;
        if (!bytes) {
            run.findings.Fail(path, "cannot be read");
            return;
        }
        UifContent content = ReadUifFile(*bytes);
        if (!content.Truncation.empty()) run.findings.Fail(path, content.Truncation);
        CheckPatchHosts(run, path, content);
        for (size_t i = 0; i < kNewsPages && i < content.Links.size(); ++i) {
            if (!content.Links[i].empty()) CheckNewsPage(run, platform::GbkToUtf8(content.Links[i]));
        }
    }

private:
    static void CheckPatchHosts(HostCheckRun& run, const std::string& path, const UifContent& content) {
        for (const std::string& problem : BadPatchHosts(content)) run.findings.Fail(path, problem);
    }

    static void CheckNewsPage(HostCheckRun& run, const std::string& url) {
        HostAnswer answer = FetchAnswer(run.client, url);
        const std::string& contentType = answer.head.ContentType;
        if (!answer.IsFile()) {
            run.findings.Note(url, "the news page " +
                                       (answer.bReached ? "answers with " + answer.head.NotFileCause()
                                                        : "cannot be reached: " + answer.error) +
                                       ", and the window shows no page there");
            return;
        }
        if (platform::StartsWithIgnoringAsciiCase(contentType, "text/html") && !HasCharset(contentType)) {
            run.findings.Note(url, "Content-Type '" + contentType +
                                       "' names no charset: the window may show the page's Chinese text "
                                       "garbled (nginx: charset utf-8;)");
            return;
        }
        run.findings.Ok(url, "news page, Content-Type '" + contentType + "'");
    }
};

}  // namespace

std::unique_ptr<IHostCheck> MakeServerListCheck() { return std::make_unique<CServerListCheck>(); }
