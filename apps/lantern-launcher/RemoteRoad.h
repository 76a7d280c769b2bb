#pragma once
// The app's remote road (--remote): points the external version file at a loopback development server.
//
//   auto road = RemoteRoad::Start({dataDir, appDir, server});   // before the first frame
//   ... run frames ...                                          // road goes away at exit: server stopped
//
// Start writes <data>/Settings/resversion.json: the packaged <app>/packaged/resversion.json with VMS_URL,
// NOTICE_URL and urls moved onto the server. Without a server it starts <app>/bin/lantern-devserver on an
// ephemeral port serving <app>/../cdn under /resources/<UPGRADE_PATH>, and stops it (SIGTERM, wait) when
// the road is destroyed. A given server must be a loopback http or https address; no process is started for it
// (an https server's certificate is checked against the HTTP client's CA bundle, --ca-file in the app).
// Threads: main thread only. Failure: std::runtime_error with one line naming the file, flag or program.
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

struct RemoteRoadOptions {
    std::filesystem::path dataDir;
    std::filesystem::path appDir;
    std::optional<std::string> server;
};

class RemoteRoad {
public:
    static std::unique_ptr<RemoteRoad> Start(const RemoteRoadOptions& options);
    ~RemoteRoad();
    RemoteRoad(const RemoteRoad&) = delete;
    RemoteRoad& operator=(const RemoteRoad&) = delete;

    // "http://127.0.0.1:PORT", without a trailing "/".
    const std::string& ServerUrl() const;

private:
    RemoteRoad() = default;
    void StartServer(const std::filesystem::path& appDir, const std::string& upgradePath,
                     const std::optional<std::string>& onlineVersion);
    void StopServer();

    std::string url_;
    pid_t pid_ = -1;  // the started dev server; -1 for a given one
};
