// lantern-devserver: the loopback development server (CDN with fault injection, version service, event
// receivers), over HTTP and, with --tls-cert/--tls-key, HTTPS. Prints its addresses on start and stops on
// SIGINT/SIGTERM.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>

#include "devserver/Cdn.h"
#include "devserver/DevServer.h"
#include "devserver/EventReceiver.h"
#include "devserver/VersionService.h"

int main(int argc, char** argv) {
    CLI::App app{"Loopback development server: CDN, version service and event receivers"};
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
    app.add_option("--port", port, "Port to listen on (0: any free port)");
    app.add_option("--host", host, "Loopback address to listen on (127.0.0.1 or ::1)");
    app.add_option("--cdn", cdnDir, "Folder to serve as the CDN")->check(CLI::ExistingDirectory);
    app.add_option("--cdn-mount", cdnMount, "URL prefix of the CDN folder");
    app.add_option("--vms", vmsTable, "Answer table of the version service (JSON)")->check(CLI::ExistingFile);
    auto* certOption = app.add_option("--tls-cert", tlsCert, "PEM certificate chain for HTTPS (leaf first)")
                           ->check(CLI::ExistingFile);
    auto* keyOption = app.add_option("--tls-key", tlsKey, "PEM private key of the certificate")->check(CLI::ExistingFile);
    certOption->needs(keyOption);
    keyOption->needs(certOption);
    app.add_option("--tls-port", tlsPort, "Port for HTTPS (0: any free port)")->needs(certOption);
    app.add_option("--online-version", onlineVersion,
                   "onlineVersion of the version service's default answer (catalog names on the CDN)");
    app.add_flag("--keep-alive", keepAlive, "Keep connections open between requests");
    app.add_flag("-v,--verbose", verbose, "Print one line per request");
    CLI11_PARSE(app, argc, argv);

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
    try {
        if (!vmsTable.empty()) {
            std::ifstream in(vmsTable);
            vms.LoadTable(nlohmann::ordered_json::parse(in));
        }
        if (!tlsCert.empty()) server.SetTls(tlsCert, tlsKey, tlsPort);
        server.Start(port, host);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lantern-devserver: %s\n", e.what());
        return 1;
    }
    std::printf("lantern-devserver listening on %s\n", server.BaseUrl().c_str());
    if (server.HasTls()) std::printf("lantern-devserver listening on %s\n", server.TlsBaseUrl().c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&signals, &received);
    std::fprintf(stderr, "lantern-devserver: stopping (signal %d)\n", received);
    server.Stop();
    return 0;
}
