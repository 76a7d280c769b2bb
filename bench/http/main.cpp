// lantern-http-fetch URL [--file PATH] [--ca FILE]: downloads URL once with the HTTP client while the frame loop
// runs, and prints "<bytes> <seconds>" (from Send until the main thread sees the request done). --ca: the CA bundle
// HTTPS servers must chain to, instead of the system's store.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "engine/FrameLoop.h"
#include "platform/http/WebRequest.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: lantern-http-fetch URL [--file PATH] [--ca FILE]\n");
        return 2;
    }
    std::string url = argv[1];
    std::string file;
    for (int i = 2; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--file") == 0) file = argv[++i];
        else if (std::strcmp(argv[i], "--ca") == 0) platform::http::SetCaBundle(argv[++i]);
    }

    auto& loop = engine::FrameLoop::Instance();
    loop.SetClock(std::make_unique<engine::RealClock>(1000));
    auto request = platform::http::WebRequest::Get(url);
    if (!file.empty()) request.SetDownloadFile(file);
    auto start = std::chrono::steady_clock::now();
    request.Send();
    while (!request.IsDone()) loop.Tick();
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (request.Result() != platform::http::RequestResult::Success) {
        std::fprintf(stderr, "lantern-http-fetch: %s: %s\n", platform::http::ToString(request.Result()),
                     request.Error().c_str());
        return 1;
    }
    std::printf("%lld %.6f\n", static_cast<long long>(request.DownloadedBytes()), seconds);
    return 0;
}
