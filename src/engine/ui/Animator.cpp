#include "engine/ui/Animator.h"

#include <cmath>
#include <stdexcept>

#include "engine/Time.h"

namespace engine::ui {

Animator::Animator() { layers_.push_back(Layer{"Base Layer", {}, {}, -1, 0, std::nullopt}); }

int Animator::AddLayer(std::string name) {
    layers_.push_back(Layer{std::move(name), {}, {}, -1, 0, std::nullopt});
    return static_cast<int>(layers_.size()) - 1;
}

void Animator::AddState(int layer, AnimatorStateSpec state) {
    auto& l = layers_.at(static_cast<std::size_t>(layer));
    if (!(state.length > 0)) throw std::invalid_argument("animator state '" + state.name + "' needs a length above 0");
    l.states.push_back(std::move(state));
    if (l.current < 0) Enter(l, 0, 0);
}

void Animator::AddTransition(int layer, AnimatorTransition transition) {
    layers_.at(static_cast<std::size_t>(layer)).transitions.push_back(std::move(transition));
}

int Animator::Find(const Layer& layer, const std::string& state) {
    for (std::size_t i = 0; i < layer.states.size(); ++i)
        if (layer.states[i].name == state) return static_cast<int>(i);
    return -1;
}

bool Animator::HasState(int layer, const std::string& state) const {
    if (layer < 0 || layer >= LayerCount()) return false;
    return Find(layers_[static_cast<std::size_t>(layer)], state) >= 0;
}

void Animator::Play(const std::string& state, int layer, float normalizedTime) {
    if (layer >= LayerCount()) throw std::invalid_argument("animator has no layer " + std::to_string(layer));
    for (int i = 0; i < LayerCount(); ++i) {
        if (layer >= 0 && i != layer) continue;
        auto& l = layers_[static_cast<std::size_t>(i)];
        int index = Find(l, state);
        if (index < 0) continue;
        l.pending = std::make_pair(index, normalizedTime);
        return;
    }
    throw std::invalid_argument("animator has no state '" + state + "'");
}

void Animator::Enter(Layer& layer, int state, float normalizedTime) {
    layer.current = state;
    layer.normalizedTime = normalizedTime;
}

void Animator::Update(float dt) {
    for (auto& l : layers_) {
        if (l.pending) {
            Enter(l, l.pending->first, l.pending->second);
            l.pending.reset();
        }
        if (l.current < 0) continue;
        // One trigger transition per layer and update.
        const std::string& currentName = l.states[static_cast<std::size_t>(l.current)].name;
        for (const auto& t : l.transitions) {
            if (!t.from.empty() && t.from != currentName) continue;
            if (!triggers_.count(t.trigger)) continue;
            int target = Find(l, t.to);
            if (target < 0) continue;
            triggers_.erase(t.trigger);
            Enter(l, target, 0);
            break;
        }
        // Move time on, through the states that follow each other.
        float remaining = dt;
        for (int guard = 0; guard < 64 && remaining > 0; ++guard) {
            const auto& s = l.states[static_cast<std::size_t>(l.current)];
            float t = l.normalizedTime + remaining / s.length;
            remaining = 0;
            if (s.loop) {
                l.normalizedTime = t - std::floor(t);
            } else if (t < 1) {
                l.normalizedTime = t;
            } else if (int next = s.next.empty() ? -1 : Find(l, s.next); next >= 0) {
                remaining = (t - 1) * s.length;
                Enter(l, next, 0);
            } else {
                l.normalizedTime = 1;
            }
        }
    }
}

AnimatorStateInfo Animator::CurrentState(int layer) const {
    const auto& l = layers_.at(static_cast<std::size_t>(layer));
    if (l.current < 0) return {};
    const auto& s = l.states[static_cast<std::size_t>(l.current)];
    return {s.name, l.normalizedTime, s.length};
}

void Animator::OnUpdate() { Update(static_cast<float>(Time::DeltaTime())); }

}  // namespace engine::ui
