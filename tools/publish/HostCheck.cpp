/*
 * Runs the standard checks in a fixed order against one shared run state, then prints the summary
 * and turns the FAIL count into an exit status.
 */
#include "tools/publish/HostCheck.h"

HostCheckRun::HostCheckRun(HostCheckOptions runOptions) : options(std::move(runOptions)) {
    client.Configure(options.http);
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
    // The order matters: later checks read the list and integrity that earlier ones stored in
    // `run`.
    for (const std::unique_ptr<IHostCheck>& check : StandardHostChecks()) check->Run(run);
    run.findings.PrintSummary(run.options.host.Text());
    return run.findings.Failures() == 0 ? 0 : 1;
}
