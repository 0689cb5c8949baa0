// `velmor fetch`: one download through the worker's transfer layer, as a run
// makes it, for checking what a patch host hands out.
#include <cstdio>

#include "engine/surface/UpdateSurface.h"
#include "engine/transfer/HttpTransfer.h"
#include "platform/MappedFileWriter.h"
#include "tools/velmor/Command.h"
#include "tools/velmor/HeadlessWindow.h"

namespace {

// The failure on standard error, where a caller looks for it: the last status
// text (the step and the launcher's code), the cause and the URL that answered.
int ReportFailure(const CHeadlessWindow& window, const CHttpTransfer& transfer,
                  const platform::CManualResetEvent& stop) {
    std::string text = window.Text(ESurfaceControl::Status);
    if (const std::string& reason = transfer.FailureDetail(); !reason.empty())
        text += (text.empty() ? "" : ": ") + reason;
    if (stop.IsSet()) text = "stopped";
    std::fprintf(stderr, "velmor fetch: %s\n", text.empty() ? "the download did not finish" : text.c_str());
    return kExitFailed;  // the dispatcher makes it 130 after Ctrl-C
}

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
    CHttpTransfer transfer(surface);
    transfer.Configure(ProgramRunDefaults().Http);

    const platform::CManualResetEvent& stop = StopOnInterrupt();
    if (!transfer.OpenDownload(url, file)) {
        progress.Finish();
        return ReportFailure(window, transfer, stop);
    }
    DownloadStepResult step = DownloadContinue;
    while (step == DownloadContinue && !stop.IsSet()) step = transfer.DownloadStep();
    if (step == DownloadContinue) transfer.CloseTransfer();
    progress.Finish();
    if (step != DownloadComplete) return ReportFailure(window, transfer, stop);
    std::fprintf(toStandardOutput ? stderr : stdout, "%s: %lld bytes\n", operands[1].c_str(),
                 static_cast<long long>(transfer.ReceivedSize()));
    return kExitDone;
}

CCommandRegistration registration({
    .name = "fetch",
    .summary = "download one file from a patch host as the launcher does",
    .usage = "velmor fetch URL FILE",
    .help = "Downloads URL into FILE (- for standard output, the reports then going to\n"
            "standard error) exactly as the launcher fetches a patch: one GET, whose\n"
            "head must be the file's (a 2xx status, no Content-Encoding) with a non-zero\n"
            "Content-Length, then its body in pieces of 2048 bytes, each written at\n"
            "once. Status texts and message boxes are printed as lines, progress as a\n"
            "bar on a terminal; a failure ends with a line on standard error that gives\n"
            "the last status text, the cause and the URL that answered (after\n"
            "redirects). An answer longer or shorter than announced is an error.\n\n"
            "Exit status: 0 the file is complete; 1 failed; 2 a usage error; 130 stopped\n"
            "by Ctrl-C.\n",
    .run = &RunFetch,
});

}  // namespace
