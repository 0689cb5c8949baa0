#include "tools/publish/HostCheck.h"

HostCheckRun::HostCheckRun(HostCheckOptions runOptions) : options(std::move(runOptions)) {
    client.SetTimeouts(options.timeouts.ConnectMs, options.timeouts.ReceiveMs);
}

std::vector<std::unique_ptr<IHostCheck>> StandardHostChecks() {
    std::vector<std::unique_ptr<IHostCheck>> checks;
    checks.push_back(MakeVersionListCheck());
    checks.push_back(MakeReleaseSignatureCheck());
    checks.push_back(MakePatchSequenceCheck());
    checks.push_back(MakeLauncherCheck());
    checks.push_back(MakeServerListCheck());
    return checks;
}

int RunHostCheck(HostCheckOptions options) {
    HostCheckRun run(std::move(options));
    for (const std::unique_ptr<IHostCheck>& check : StandardHostChecks()) check->Run(run);
    run.findings.PrintSummary(run.options.host);
    return run.findings.Failures() == 0 ? 0 : 1;
}

std::optional<std::string> HostOfUrl(std::string_view text) {
    size_t scheme = text.find("://");
    if (scheme == std::string_view::npos && text.find('/') == std::string_view::npos) return std::nullopt;
    std::string_view rest = scheme == std::string_view::npos ? text : text.substr(scheme + 3);
    return std::string(rest.substr(0, rest.find_first_of("/?#")));
}
