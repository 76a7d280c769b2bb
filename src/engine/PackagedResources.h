#pragma once
// Text assets packaged with the app, in its resources folder (<app>/resources by default).
#include <optional>
#include <string>

namespace engine {

class PackagedResources {
public:
    // The text of asset `name`: the file name, name + ".txt" or name + ".json" (first found) under the
    // resources folder; a leading UTF-8 byte-order mark is dropped. Names may hold sub-folders
    // ("Settings/Debug") but never leave the folder: absolute names and names that climb out with ".."
    // give none. A missing asset is none, not an error; one that exists but cannot be read is none with
    // an error line on the engine log.
    static std::optional<std::string> LoadText(const std::string& name);

    // The resolved file LoadText would read, or none.
    static std::optional<std::string> Find(const std::string& name);

    static std::string ResourcesPath();
    // Empty restores the default, App::AppDir() + "/resources".
    static void SetResourcesPath(std::string path);
};

}  // namespace engine
