#pragma once
// Helpers for content tests: scratch folders and small content sets built with the real builder.
#include <map>
#include <optional>
#include <vector>
#include <string>

#include "platform/content/ContentBuilder.h"
#include "support/TempDir.h"

namespace content_test {

// A fresh folder (the kit's TempDir, labelled with name) whose path is text, removed at destruction.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name);
    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& child) const { return path_ + "/" + child; }

private:
    testsupport::TempDir dir_;
    std::string path_;
};

void WriteText(const std::string& path, const std::string& text);
std::string ReadText(const std::string& path);

// Writes the source files and manifest of a small content set into dir/src and returns the manifest path.
// Groups: "code" (remote, labels Loading: the game module payload and a text file), "ui" (remote, one
// JSON asset labelled Loading), "boot" (local, label Local: a text asset and the launcher scene).
// `variant` changes the text of the "ui" asset, so a rebuild changes one remote bundle.
std::string WriteSampleManifest(const std::string& dir, const std::string& variant = "v1");

inline constexpr const char* kPrefix = "http://content.placeholder.invalid/lantern";
inline constexpr const char* kSceneKey = "Assets/_Project/Res/Scenes/Launcher.scene";
inline constexpr const char* kModuleKey = "Assets/_Project/Res/HotGame/GameMain.dll.bytes";

// A content set of remote groups, each one bundle holding one uncompressed asset "Assets/<name>.bytes" of
// pseudo-random bytes of the given size, all labelled "Loading".
platform::content::BuildResult BuildRemoteSet(const std::string& dir, const std::string& version,
                                              const std::vector<std::pair<std::string, std::size_t>>& groups,
                                              std::optional<std::string> signingKeyPem = std::nullopt);

platform::content::BuildResult BuildSample(const std::string& dir, const std::string& version,
                                           const std::string& variant = "v1");

}  // namespace content_test
