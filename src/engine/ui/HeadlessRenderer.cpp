#include "engine/ui/HeadlessRenderer.h"

#include <fmt/format.h>

#include "engine/Scenes.h"
#include "engine/ui/AlphaGroup.h"
#include "engine/ui/Animator.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/Rect.h"
#include "engine/ui/Text.h"

namespace engine::ui {
namespace {

void RenderObject(const SceneObject& object, int depth, std::string& out) {
    if (object.IsDestroyed() || !object.ActiveSelf()) return;
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out += object.Name();
    if (auto* r = object.Get<Rect>()) out += fmt::format(" [rect {:g}x{:g}]", r->Width(), r->Height());
    if (auto* g = object.Get<AlphaGroup>()) out += fmt::format(" [alpha {:g}]", g->Alpha());
    if (auto* i = object.Get<Image>()) {
        out += fmt::format(" [image {}", ToString(i->Kind()));
        if (i->ShowsFill()) out += fmt::format(" fill={:g}", i->FillAmount());
        out += "]";
    }
    if (auto* t = object.Get<Text>()) out += fmt::format(" [text \"{}\"]", t->GetText());
    if (auto* b = object.Get<Button>()) out += fmt::format(" [button{}]", b->IsClickable() ? "" : " disabled");
    if (auto* a = object.Get<Animator>()) {
        auto s = a->CurrentState(0);
        out += fmt::format(" [animator {} t={:.2f}]", s.name, s.normalizedTime);
    }
    out += '\n';
    for (const auto& child : object.Children()) RenderObject(*child, depth + 1, out);
}

}  // namespace

std::string HeadlessRenderer::Render(const SceneObject& root) {
    std::string out;
    RenderObject(root, 0, out);
    return out;
}

std::string HeadlessRenderer::RenderScenes() {
    std::string out;
    Scenes::Visit([&](Component& c) {
        if (auto* canvas = dynamic_cast<Canvas*>(&c); canvas && canvas->IsActiveAndEnabled())
            RenderObject(canvas->Owner(), 0, out);
        return true;
    });
    return out;
}

}  // namespace engine::ui
