// `velmor fetch`: one download through the worker's transfer layer, as a run
// makes it, for checking what a patch host hands out.
#include <cstdio>

#include "engine/surface/UpdateSurface.h"
#include "engine/worker/HttpPatcher.h"
#include "platform/MappedFileWriter.h"
#include "tools/velmor/Command.h"
#include "tools/velmor/HeadlessWindow.h"

namespace {

int RunFetch(const std::vector<std::string>& args) {
    CCommandLine line(args, {});
    const std::vector<std::string>& operands = line.Operands({"URL", "FILE"});
    const std::string& url = operands[0];
    // "-" is standard output; the reports then go to standard error.
    const bool toStandardOutput = operands[1] == "-";
    const std::string file = toStandardOutput ? std::string(platform::kStandardOutputPath) : operands[1];
    CTerminalProgress progress(toStandardOutput ? stderr : stdout);
    CHeadlessWindow window(progress);
    CUpdateSurface surface(window);
    window.SetupBars(surface);
    CHttpPatcher patcher(surface);
    patcher.Internet().SetTimeouts(CHttpClient::kDefaultTimeoutMs, CHttpClient::kDefaultTimeoutMs);

    const platform::CManualResetEvent& stop = StopOnInterrupt();
    if (!patcher.OpenDownload(url, file)) {
        progress.Finish();
        return kExitFailed;
    }
    DownloadStepResult step = DownloadContinue;
    while (step == DownloadContinue && !stop.IsSet()) step = patcher.DownloadStep();
    if (step == DownloadContinue) patcher.CloseTransfer();
    progress.Finish();
    if (step != DownloadComplete) {
        if (stop.IsSet()) std::fprintf(stderr, "velmor fetch: stopped\n");
        return kExitFailed;
    }
    std::fprintf(toStandardOutput ? stderr : stdout, "%s: %lld bytes\n", operands[1].c_str(),
                 static_cast<long long>(patcher.m_receivedSize));
    return kExitDone;
}

CCommandRegistration registration({
    .name = "fetch",
    .summary = "download one file from a patch host as the launcher does",
    .usage = "velmor fetch URL FILE",
    .help = "Downloads URL into FILE (- for standard output, the reports then going to\n"
            "standard error) exactly as the launcher fetches a patch: the size is\n"
            "asked first (the answer must carry a non-zero Content-Length), then the body\n"
            "is read in pieces of 2048 bytes, each written at once. Status texts and\n"
            "error messages are printed as lines, progress as a bar on a terminal.\n"
            "An answer longer or shorter than announced is an error.\n\n"
            "Exit status: 0 the file is complete; 1 failed; 2 a usage error; 130 stopped\n"
            "by Ctrl-C.\n",
    .run = &RunFetch,
});

}  // namespace
