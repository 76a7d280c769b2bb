// lantern-devserver: the loopback development server (CDN with fault injection, version service, event
// receivers), over HTTP and, with --tls-cert/--tls-key, HTTPS. Prints its addresses on start and stops on
// SIGINT/SIGTERM.
#include <signal.h>

#include <cstdio>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "common/CommandLine.h"
#include "common/Files.h"
#include "devserver/Cdn.h"
#include "devserver/DevServer.h"
#include "devserver/EventReceiver.h"
#include "devserver/Json.h"
#include "devserver/NtpResponder.h"
#include "devserver/VersionService.h"

int main(int argc, char** argv) {
    CLI::App app{"Loopback development server: CDN, version service and event receivers", "lantern-devserver"};
    int port = 0;
    std::string host = "127.0.0.1";
    std::string cdnDir;
    std::string cdnMount = "/";
    std::string vmsTable;
    std::string tlsCert, tlsKey;
    int tlsPort = 0;
    std::string onlineVersion;
    bool keepAlive = false;
    bool verbose = false;
    int ntpPort = -1;
    app.add_option("--port", port, "Port to listen on (0: any free port)")->check(CLI::Range(0, 65535));
    app.add_option("--host", host, "Loopback address to listen on (127.0.0.1 or ::1)");
    app.add_option("--cdn", cdnDir, "Folder to serve as the CDN")->check(CLI::ExistingDirectory);
    app.add_option("--cdn-mount", cdnMount, "URL prefix of the CDN folder");
    app.add_option("--vms", vmsTable, "Answer table of the version service (JSON)")->check(CLI::ExistingFile);
    auto* certOption = app.add_option("--tls-cert", tlsCert, "PEM certificate chain for HTTPS (leaf first)")
                           ->check(CLI::ExistingFile);
    auto* keyOption = app.add_option("--tls-key", tlsKey, "PEM private key of the certificate")->check(CLI::ExistingFile);
    certOption->needs(keyOption);
    keyOption->needs(certOption);
    app.add_option("--tls-port", tlsPort, "Port for HTTPS (0: any free port)")->check(CLI::Range(0, 65535))->needs(certOption);
    app.add_option("--online-version", onlineVersion,
                   "onlineVersion of the version service's default answer (catalog names on the CDN)");
    app.add_option("--ntp-port", ntpPort, "Also answer SNTP on this UDP port (0: any free port)")->check(CLI::Range(0, 65535));
    app.add_flag("--keep-alive", keepAlive, "Keep connections open between requests");
    app.add_flag("-v,--verbose", verbose, "Print one line per request");
    if (auto code = common::ParseCommandLine(app, argc, argv)) return *code;

    // Signals are taken by sigwait below; block them before any thread starts so that none receives them.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    devserver::DevServer server;
    server.SetKeepAlive(keepAlive);
    if (verbose) server.SetLogger([](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    if (!cdnDir.empty()) server.Emplace<devserver::Cdn>(cdnDir, cdnMount);
    auto& vms = server.Emplace<devserver::VersionService>();
    vms.SetDefaultOnlineVersion(onlineVersion);
    server.Emplace<devserver::EventReceiver>();
    devserver::NtpResponder ntp;
    try {
        if (!vmsTable.empty()) vms.LoadTable(devserver::ParseJson(common::ReadWholeFile(vmsTable), vmsTable));
        if (!tlsCert.empty()) server.SetTls(tlsCert, tlsKey, tlsPort);
        server.Start(port, host);
        if (ntpPort >= 0) ntp.Start(ntpPort, host);
    } catch (...) {
        return common::ReportFailure(app.get_name(), common::ExceptionText(std::current_exception()));
    }
    std::printf("lantern-devserver listening on %s\n", server.BaseUrl().c_str());
    if (server.HasTls()) std::printf("lantern-devserver listening on %s\n", server.TlsBaseUrl().c_str());
    if (ntpPort >= 0) std::printf("lantern-devserver answering NTP on udp %s\n", ntp.Address().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    std::fprintf(stderr, "lantern-devserver: stopping (signal %d)\n", received);
    server.Stop();
    ntp.Stop();
    return 0;
}
