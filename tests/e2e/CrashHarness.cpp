/*
 * Tests crash recovery by killing an update before chosen file changes and checking what a second,
 * unhindered run makes of the folder. TraceCleanRun must come first: it records every change of an
 * unkilled run, with a phase from ParseTrace, and keeps that run's data.vaf for Judge.
 * SpreadPoints picks kill points from that trace; RunCase copies the installation afresh for each,
 * runs the killed update, then the plain one, and Judge classifies the result. Summary counts the
 * outcomes overall and by phase.
 */
#include "tests/e2e/CrashHarness.h"

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <stdexcept>

#include "engine/records/ResumeRecord.h"
#include "platform/AsciiCase.h"
#include "platform/FileSystem.h"
#include "tests/support/TempFolder.h"

namespace e2e {
namespace {

// The status and message the second run must print when it asks for a reinstall.
constexpr const char* kReinstallStatus = "请重新安装客户端.c05";
constexpr const char* kReinstallMessage = "因为强行结束更新等引起的文件破损.请重新安装客户端.c22";
// The status a shell gives for a command killed by signal 9.
constexpr int kKilledStatus = 128 + 9;

std::string Lower(std::string text) { return platform::ToLowerAscii(std::move(text)); }

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

bool IsPatchArchive(const std::string& path) {
    // The whole lower-cased path must match, so "pv0002.patch" does but a patch in a subfolder
    // does not.
    static const std::regex archive("pv[0-9]{4,}\\.patch");
    return std::regex_match(path, archive);
}

bool IsRecordCopy(const std::string& path) { return path == "version.ini.partial"; }

// What a crash may leave behind that is no part of the game: a copy of
// Version.ini that was never renamed into place.
bool IsHarmlessLeftover(const std::string& relative) { return IsRecordCopy(Lower(relative)); }

// Takes the lower-cased path. A write to pv0003.patch is "download", its rename or unlink
// "record"; data.va* changes are "merge", or "final" while deleting is set.
std::string Phase(const std::string& operation, const std::string& lowerPath, bool deleting) {
    bool isWrite = operation != "rename" && operation != "unlink";
    if (lowerPath == "version.ini" || IsRecordCopy(lowerPath)) return "record";
    // A download's side file is written, replaced and removed by the download.
    if (IsResumeRecordName(lowerPath)) return "download";
    if (lowerPath == "updateversion.ini") return "download";
    if (IsPatchArchive(lowerPath)) return isWrite ? "download" : "record";
    if (StartsWith(lowerPath, "data.va")) return deleting ? "final" : "merge";
    // Renames and unlinks of update.* are merge steps; their writes fall through to extraction.
    if (!isWrite && StartsWith(lowerPath, "update.")) return "merge";
    if (!isWrite && lowerPath == "delete.lst") return "final";
    // Any other write is extraction; any other rename or unlink is "other".
    return isWrite ? "extraction" : "other";
}

// Whether the folder holds the side file of an interrupted download.
bool HoldsSideFile(const std::string& game) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(game, error)) {
        std::string name = entry.path().filename().string();
        // An atomic-write copy of a side file does not count.
        if (IsResumeRecordName(name) && !name.ends_with(platform::kAtomicWriteCopySuffix)) return true;
    }
    return false;
}

// The preloaded shim, dying before change `point` (0: never), tracing into `trace`.
std::string ShimEnvironment(const std::string& game, unsigned long point, const std::string& trace) {
    // The paths are single-quoted for the shell; point 0 runs to the end while still tracing.
    return std::string("env LD_PRELOAD=") + VELMOR_CRASH_SHIM + " VELMOR_CRASH_FOLDER='" + game +
           "' VELMOR_CRASH_AT=" + std::to_string(point) + " VELMOR_CRASH_TRACE='" + trace + "'";
}

}  // namespace

std::vector<TracedChange> ParseTrace(const std::string& text) {
    // A line is "index operation path"; lines of any other form are ignored.
    static const std::regex line("([0-9]+) ([a-z]+) (.*)");
    std::vector<TracedChange> changes;
    bool deleting = false;
    std::istringstream in(text);
    std::string raw;
    std::smatch match;
    while (std::getline(in, raw)) {
        if (!std::regex_match(raw, match, line)) continue;
        TracedChange change;
        change.index = std::stoul(match[1]);
        change.operation = match[2];
        change.path = match[3];
        std::string lower = Lower(change.path);
        // From the removal of delete.lst until Version.ini is renamed into place, data.va* changes
        // are counted as the final phase.
        if (change.operation == "unlink" && lower == "delete.lst") deleting = true;
        if (change.operation == "rename" && lower == "version.ini") deleting = false;
        change.phase = Phase(change.operation, lower, deleting);
        changes.push_back(change);
    }
    return changes;
}

CCrashHarness::CCrashHarness(std::string installation, std::string host, GameVersion target, uint32_t targetVersion,
                             std::string workFolder)
    : m_installation(std::move(installation)),
      m_host(std::move(host)),
      m_expected(ExpectedContent(target)),
      m_targetVersion(targetVersion),
      m_work(std::move(workFolder)),
      m_game(m_work + "/game") {}

// Every run brings its downloads' side files up to date at every chance it
// gets, so that the kills also meet them being written, replaced and removed.
CommandResult CCrashHarness::RunUpdate(const std::string& environment) {
    return RunCommand("env VELMOR_RESUME_SAVE_MS=0 " + environment + " " + Velmor() + " update --no-start --folder '" +
                      m_game + "' --host " + m_host);
}

std::vector<TracedChange> CCrashHarness::TraceCleanRun() {
    CopyFolder(m_installation, m_game);
    std::string trace = m_work + "/trace-clean";
    // So that only this run's changes are read.
    std::filesystem::remove(trace);
    CommandResult run = RunUpdate(ShimEnvironment(m_game, 0, trace));
    if (run.status != 0) throw std::runtime_error("the traced run failed: " + run.output);
    // Judge compares each case's data.vaf against these bytes.
    m_cleanData = testsupport::ReadFile(m_game + "/data.vaf");
    return ParseTrace(testsupport::ReadFile(trace));
}

std::vector<unsigned long> CCrashHarness::SpreadPoints(const std::vector<TracedChange>& trace, size_t count) {
    std::vector<unsigned long> points;
    // With room for every change, all are taken.
    if (count >= trace.size()) {
        for (const TracedChange& change : trace) points.push_back(change.index);
        return points;
    }
    // Every rename and unlink moves the installation from one state to the next:
    // all of them are taken. The writes fill the rest, spread evenly over the
    // phases and evenly within each.
    std::map<std::string, std::vector<unsigned long>> writes;
    for (const TracedChange& change : trace) {
        if (change.operation == "rename" || change.operation == "unlink")
            points.push_back(change.index);
        else
            writes[change.phase].push_back(change.index);
    }
    // When renames and unlinks already reach count, no writes are added and more than count points
    // are returned.
    size_t wanted = count > points.size() ? count - points.size() : 0;
    std::map<std::string, size_t> quota;
    // Round-robin over phases in name order, one more write each while a phase has any left: with
    // 6 wanted and 20 download, 3 extraction, 1 merge writes, the quotas become 3, 2 and 1.
    for (bool more = true; wanted > 0 && more;) {
        more = false;
        for (auto& [phase, indices] : writes) {
            if (wanted == 0 || quota[phase] >= indices.size()) continue;
            ++quota[phase];
            --wanted;
            more = true;
        }
    }
    for (auto& [phase, indices] : writes) {
        size_t take = quota[phase];
        for (size_t i = 0; i < take; ++i) {
            // One pick takes the middle; more are spread from first to last: download 3 of 20
            // gives positions 0, 9 and 19.
            size_t at = take == 1 ? indices.size() / 2 : i * (indices.size() - 1) / (take - 1);
            points.push_back(indices[at]);
        }
    }
    std::sort(points.begin(), points.end());
    // Sorted ascending with duplicates removed.
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

CrashCase CCrashHarness::RunCase(unsigned long point) {
    CrashCase result;
    result.point = point;
    CopyFolder(m_installation, m_game);
    std::string trace = m_work + "/trace-case";
    std::filesystem::remove(trace);
    CommandResult first = RunUpdate(ShimEnvironment(m_game, point, trace));
    // Any other status means the run was not killed, for example because the point was never
    // reached.
    result.killed = first.status == kKilledStatus;
    std::vector<TracedChange> changes = ParseTrace(testsupport::ReadFile(trace));
    // The last traced change is the kill point only when the run got that far.
    if (!changes.empty() && changes.back().index == point) {
        result.phase = changes.back().phase;
        result.change = changes.back().operation + " " + changes.back().path;
    } else {
        result.phase = "not reached";
    }
    // A run that was not killed must have succeeded.
    if (!result.killed && first.status != 0) {
        result.outcome = "wrong";
        result.detail = "the faulted run ended with " + std::to_string(first.status) + ": " + first.output;
        return result;
    }
    // Checked before the second run, which may use and remove the side file.
    result.resumable = HoldsSideFile(m_game);
    Judge(result, RunUpdate(""));
    return result;
}

void CCrashHarness::Judge(CrashCase& result, const CommandResult& second) {
    std::string marker = Lower(RecordValue(m_game, "StartUpdate"));
    // A reinstall request is a valid outcome only with exit 1, the marker still set to
    // UPDATE_START, and both texts printed.
    if (second.status == 1 && marker == "update_start") {
        bool texts = second.output.find(kReinstallStatus) != std::string::npos &&
                     second.output.find(kReinstallMessage) != std::string::npos;
        result.outcome = texts ? "reinstall" : "wrong";
        if (!texts) result.detail = "UPDATE_START without the reinstall texts: " + second.output;
        return;
    }
    GameContent actual = ReadGameContent(m_game);
    FileSet loose;
    std::string leftovers;
    for (const auto& [path, bytes] : actual.loose) {
        // A leftover copy of Version.ini is excused only if the release does not itself contain
        // that path.
        if (IsHarmlessLeftover(path) && !m_expected.loose.count(path))
            leftovers += (leftovers.empty() ? "" : " ") + path;
        else
            loose[path] = bytes;
    }
    std::string difference = actual.error + DescribeDifference(m_expected.packed, actual.packed) +
                             DescribeDifference(m_expected.loose, loose);
    std::string version = RecordValue(m_game, "CurrentVersion");
    // No marker, or UPDATE_END, counts as a finished update.
    bool clean = marker.empty() || marker == "update_end";
    // The same release must also be the same data.vaf: every region where the
    // unkilled run put it, and nothing past its end.
    std::string data = testsupport::ReadFile(m_game + "/data.vaf");
    // Bytes past the unkilled run's end are counted as orphaned; on their own they do not make the
    // case wrong.
    if (data.size() > m_cleanData.size()) result.orphanedBytes = data.size() - m_cleanData.size();
    // A shorter data.vaf also fails this comparison.
    if (data.compare(0, m_cleanData.size(), m_cleanData) != 0)
        difference +=
            "data.vaf differs from the unkilled run's within its " + std::to_string(m_cleanData.size()) + " bytes\n";
    // Completed needs exit 0, no difference, the target version and a finished marker.
    if (second.status == 0 && difference.empty() && version == std::to_string(m_targetVersion) && clean) {
        result.outcome = "completed";
        if (!leftovers.empty()) result.detail = "left behind: " + leftovers;
        if (result.orphanedBytes)
            result.detail += std::string(result.detail.empty() ? "" : "; ") + "data.vaf holds " +
                             std::to_string(result.orphanedBytes) + " orphaned bytes";
        return;
    }
    result.outcome = "wrong";
    result.detail = "exit " + std::to_string(second.status) + ", CurrentVersion " + version + ", StartUpdate " +
                    marker + "\n" + difference + second.output;
}

std::string CCrashHarness::Summary(const std::vector<CrashCase>& cases) {
    std::map<std::string, std::map<std::string, int>> byPhase;
    std::map<std::string, int> totals;
    int leftovers = 0;
    int killed = 0;
    int orphaned = 0;
    int resumable = 0;
    for (const CrashCase& c : cases) {
        ++byPhase[c.phase][c.outcome];
        ++totals[c.outcome];
        // Only completed cases begin their detail with "left behind".
        leftovers += c.detail.rfind("left behind", 0) == 0;
        killed += c.killed;
        orphaned += c.orphanedBytes != 0;
        resumable += c.resumable;
    }
    std::ostringstream out;
    out << "crash recovery: " << cases.size() << " points, " << killed << " killed: completed " << totals["completed"]
        << ", reinstall requested " << totals["reinstall"] << ", wrong " << totals["wrong"] << " (completed with "
        << leftovers << " left-behind copy of Version.ini); " << orphaned << " with orphaned bytes in data.vaf; "
        << resumable << " left a download's side file to resume from\n";
    // One line per phase, phases and outcomes in name order.
    for (const auto& [phase, outcomes] : byPhase) {
        out << "  " << phase << ":";
        for (const auto& [outcome, n] : outcomes) out << " " << outcome << " " << n;
        out << "\n";
    }
    return out.str();
}

}  // namespace e2e
