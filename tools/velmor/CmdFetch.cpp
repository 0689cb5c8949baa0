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
    // The status text and the transfer's detail are joined with ": " when both exist, and either
    // one stands alone otherwise; a set stop event replaces everything with "stopped".
    std::string text = window.Text(ESurfaceControl::Status);
    if (const std::string& reason = transfer.FailureDetail(); !reason.empty())
        text += (text.empty() ? "" : ": ") + reason;
    if (stop.IsSet()) text = "stopped";
    // When neither text exists, a fixed sentence is printed instead.
    std::fprintf(stderr, "velmor fetch: %s\n", text.empty() ? "the download did not finish" : text.c_str());
    return kExitFailed;  // the dispatcher makes it 130 after Ctrl-C
}

int RunFetch(const std::vector<std::string>& args) {
    // A null value name makes --resume a flag that takes no value.
    CCommandLine line(args, {{"--resume", nullptr}});
    const std::vector<std::string>& operands = line.Operands({"URL", "FILE"});
    const std::string& url = operands[0];
    // "-" is standard output; the reports then go to standard error.
    const bool toStandardOutput = operands[1] == "-";
    const bool resume = line.Has("--resume");
    // This combination is refused before anything is opened or downloaded.
    if (resume && toStandardOutput) throw CUsageError("--resume: keeps its bytes in FILE, which cannot be -");
    // "-" becomes the platform's standard-output path, while the messages keep printing the
    // operand as the user typed it.
    const std::string file = toStandardOutput ? std::string(platform::kStandardOutputPath) : operands[1];
    // When the data goes to standard output, the bar goes to standard error so the two do not mix.
    CTerminalProgress progress(toStandardOutput ? stderr : stdout);
    // The window, surface, bars and transfer are built in turn, each from the one before, so every
    // object that is passed on already exists.
    CHeadlessWindow window(progress);
    CUpdateSurface surface(window);
    window.SetupBars(surface);
    CHttpTransfer transfer(surface);
    transfer.Configure(ProgramRunDefaults().Http);

    const platform::CManualResetEvent& stop = StopOnInterrupt();
    if (!transfer.OpenDownload(url, file, resume ? EDownloadKind::Resumable : EDownloadKind::Whole)) {
        progress.Finish();
        return ReportFailure(window, transfer, stop);
    }
    DownloadStepResult step = DownloadContinue;
    while (step == DownloadContinue && !stop.IsSet()) step = transfer.DownloadStep();
    // Only a loop ended by the stop event still holds DownloadContinue, and only that case closes
    // the transfer here.
    if (step == DownloadContinue) transfer.CloseTransfer();
    progress.Finish();
    if (step != DownloadComplete) return ReportFailure(window, transfer, stop);
    // The summary goes to the same stream as the bar.
    std::fprintf(toStandardOutput ? stderr : stdout, "%s: %lld bytes\n", operands[1].c_str(),
                 static_cast<long long>(transfer.ReceivedSize()));
    // The fetched count is received minus kept: 1000 bytes received with 400 kept prints 600
    // fetched.
    if (transfer.ResumedAt() > 0)
        std::printf("%s: resumed: the first %lld bytes were kept, %lld fetched\n", operands[1].c_str(),
                    static_cast<long long>(transfer.ResumedAt()),
                    static_cast<long long>(transfer.ReceivedSize() - transfer.ResumedAt()));
    return kExitDone;
}

CCommandRegistration registration({
    .name = "fetch",
    .summary = "download one file from a patch host as the launcher does",
    .usage = "velmor fetch [--resume] URL FILE",
    .help = "Downloads URL into FILE (- for standard output, the reports then going to\n"
            "standard error) exactly as the launcher fetches a patch: one GET, whose\n"
            "head must be the file's (a 2xx status, no Content-Encoding) with a non-zero\n"
            "Content-Length, then its body in pieces of 2048 bytes, each written at\n"
            "once. Status texts and message boxes are printed as lines, progress as a\n"
            "bar on a terminal; a failure ends with a line on standard error that gives\n"
            "the last status text, the cause and the URL that answered (after\n"
            "redirects). An answer longer or shorter than announced is an error.\n\n"
            "  --resume  continue a download into FILE that stopped before its end, as the\n"
            "            launcher continues a patch: a download with --resume that stops\n"
            "            (Ctrl-C, a broken connection, a time-out) keeps what arrived and\n"
            "            FILE.resume, which names the answer (URL, size, ETag or\n"
            "            Last-Modified) and the bytes kept; the next one asks for the rest\n"
            "            only (Range with If-Range) and continues FILE when the host sends\n"
            "            exactly that. Otherwise (another file or size on the host, no\n"
            "            ranges, no FILE.resume) it fetches FILE whole. FILE.resume goes\n"
            "            once FILE is complete. Without --resume, FILE is always written\n"
            "            from its first byte.\n\n"
            "Exit status: 0 the file is complete; 1 failed; 2 a usage error; 130 stopped\n"
            "by Ctrl-C.\n",
    .run = &RunFetch,
});

}  // namespace
