/*
 * Reads files and literal text into byte vectors and builds the paths the files are read from. A
 * key or a bare library name goes through one of two path helpers, which prefix a directory macro
 * that must be defined at compile time, and ReadFile then takes the resulting path.
 */
#pragma once
// Files of the sample game build and small byte helpers for the code-module tests.
#include <cstddef>
#include <fstream>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace hotupdate_test {

using Bytes = std::vector<std::byte>;

// A path that cannot be opened throws with the path in the message; an empty file gives an empty
// vector.
inline Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::vector<char> raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Bytes bytes(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) bytes[i] = static_cast<std::byte>(raw[i]);
    return bytes;
}

inline Bytes FromText(const std::string& text) {
    Bytes bytes(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) bytes[i] = static_cast<std::byte>(text[i]);
    return bytes;
}

inline const std::string kAotKey = "Assets/_Project/Res/AOT/lantern.dll.bytes";
inline const std::string kFrameKey = "Assets/_Project/Res/HotFrame/GameFrame.dll.bytes";
inline const std::string kGameKey = "Assets/_Project/Res/HotGame/GameMain.dll.bytes";

inline std::string PayloadFile(const std::string& key) { return std::string(LANTERN_GAME_PAYLOADS) + "/" + key; }
// Takes the bare library name and adds the prefix and suffix itself: "demo" becomes <fixture
// dir>/libdemo.so.
inline std::string FixtureFile(const std::string& name) { return std::string(HOTUPDATE_FIXTURE_DIR) + "/lib" + name + ".so"; }

}  // namespace hotupdate_test
