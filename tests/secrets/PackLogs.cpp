// Packs a data folder's log files into its flogs_n.zip, as a game does on request, so the scan can read it.
//   secrets_pack_logs <data-dir>
#include <cstdio>

#include "engine/App.h"
#include "engine/Log.h"
#include "engine/Scenes.h"
#include "foundation/FLogSaver.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: secrets_pack_logs <data-dir>\n");
        return 2;
    }
    engine::App::SetPersistentDataPath(argv[1]);
    // Not started: no capture, no log file of its own, no clean-up.
    auto& saver = engine::Scenes::CreateObject("LogPacker").Add<FLogSaver>();
    auto archive = saver.CompressLogs();
    if (!archive) {
        std::fprintf(stderr, "secrets_pack_logs: no logs packed in %s\n", argv[1]);
        return 1;
    }
    std::printf("%s\n", archive->c_str());
    return 0;
}
