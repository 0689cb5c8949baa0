#pragma once
// The inputs of one update run as a value: the game folder it works in, the patch
// host it asks, the game address it starts the game with, and what the program's
// environment may change. The window (at the start button) and `velmor update`
// build it; the worker keeps its own copy for the run, nothing reads it from
// process-wide state.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/PatchHost.h"

// Longest text the 1024-byte host and address fields hold, terminating zero aside.
constexpr size_t kRunTextMax = 1023;

// The publisher's patch host, asked when the chosen server's host does not give the
// published list.
constexpr const char* kBuiltInPatchHost = "patch.velmor.net";
constexpr uint32_t kDefaultHttpTimeoutMs = 60000;
// A download that resumes after a kill loses at most about this much of its time.
constexpr uint32_t kDefaultResumeSaveMs = 5000;

struct SHttpSettings {
    uint32_t ConnectMs = kDefaultHttpTimeoutMs;
    uint32_t ReceiveMs = kDefaultHttpTimeoutMs;
    // How often at most a resumable download that runs brings its side file up
    // to date (each time a flush of the file and an atomic write); it is always
    // brought up to date when the download stops.
    uint32_t ResumeSaveMs = kDefaultResumeSaveMs;
    // CA certificates that take the place of the system's store for https hosts
    // (a private host, tests); empty: the system's store.
    std::string CaFile;
};

// What the environment may change of every run of a program.
struct SRunDefaults {
    std::string DefaultPatchHost = kBuiltInPatchHost;
    SHttpSettings Http;
};

// Read by the two programs' main functions alone: VELMOR_DEFAULT_PATCH_HOST replaces
// the built-in host (operators, tests), VELMOR_HTTP_TIMEOUT_MS both timeouts,
// VELMOR_RESUME_SAVE_MS the side files' interval, VELMOR_CA_FILE names the CA file.
SRunDefaults RunDefaultsFromEnvironment();

struct SUpdateRun {
    // The game folder, absolute: every local file of the run lies in it, and the
    // game is started there.
    std::string WorkingFolder;
    // The patch host; the run may replace it by the default host when the
    // published list cannot be had from it.
    CPatchHost CurrentPatchHost;
    // Argument of the game's command line, given when updater.uif carried its magic.
    std::string CurrentGameAddress;
    bool HasUifMagic = false;
    SRunDefaults Defaults;

    // A file of the game folder.
    std::string File(std::string_view name) const;
    // The host and address fields keep at most kRunTextMax bytes, as the fixed
    // fields of the launcher do.
    void SetPatchHost(std::string_view host);
    void SetGameAddress(std::string_view address);
};
