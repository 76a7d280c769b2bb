#pragma once
// GameFrame: the game's small framework module. The status board keeps the lines that tell what the
// game has done so far; the launcher scene shows them.
#include <cstddef>
#include <string>
#include <vector>

namespace Lantern::Frame {

class StatusBoard {
public:
    static void Note(std::string line);
    static std::vector<std::string> Lines();
    static std::size_t Count();
    static void Clear();
};

}  // namespace Lantern::Frame
