#pragma once
// Draws a widget tree as text: one line per active object with its widgets. For tests and CI logs.
//
//   Canvas [rect 800x600]
//     Bar [rect 200x20] [image filled fill=0.25]
//     Percent [text "25%"]
#include <string>

#include "engine/SceneObject.h"

namespace engine::ui {

class HeadlessRenderer {
public:
    // The object and its active descendants; inactive objects are left out.
    static std::string Render(const SceneObject& root);
    // Every canvas of the loaded scenes.
    static std::string RenderScenes();
};

}  // namespace engine::ui
