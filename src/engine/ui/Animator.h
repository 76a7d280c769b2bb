#pragma once
// State animation: layers of named states with lengths, trigger transitions, explicit Play.
//
// Play and SetTrigger take effect at the next Update (the component's own per-frame update, or an
// explicit Update(dt); Update(0) applies them at once without moving time). Normalized time runs from
// 0 to 1 over a state's length; a looping state wraps, another stays at 1 unless it names a state that
// follows it. A trigger stays set until a transition uses it or it is reset.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/Component.h"

namespace engine::ui {

struct AnimatorStateSpec {
    std::string name;
    float length = 1;       // seconds
    bool loop = false;
    std::string next;       // state entered when a non-looping state ends; empty: none
};

struct AnimatorTransition {
    std::string from;       // empty: from any state
    std::string trigger;
    std::string to;
};

struct AnimatorStateInfo {
    std::string name;
    float normalizedTime = 0;
    float length = 0;
};

class Animator : public Component {
public:
    Animator();

    // Layer 0 exists from the start. Returns the new layer's index.
    int AddLayer(std::string name);
    int LayerCount() const { return static_cast<int>(layers_.size()); }
    // The first state added to a layer is where it starts.
    void AddState(int layer, AnimatorStateSpec state);
    void AddTransition(int layer, AnimatorTransition transition);

    // Plays a state from normalizedTime at the next Update. Layer -1: the first layer that has the state.
    // Throws std::invalid_argument for a state no layer (or not that layer) has.
    void Play(const std::string& state, int layer = -1, float normalizedTime = 0);
    void SetTrigger(const std::string& name) { triggers_.insert(name); }
    void ResetTrigger(const std::string& name) { triggers_.erase(name); }
    bool IsTriggerSet(const std::string& name) const { return triggers_.count(name) > 0; }

    // Applies pending plays and triggers, then moves every layer dt seconds on.
    void Update(float dt);
    // The state a layer is in (empty name for a layer without states).
    AnimatorStateInfo CurrentState(int layer) const;
    bool HasState(int layer, const std::string& state) const;

protected:
    void OnUpdate() override;

private:
    struct Layer {
        std::string name;
        std::vector<AnimatorStateSpec> states;
        std::vector<AnimatorTransition> transitions;
        int current = -1;
        float normalizedTime = 0;
        std::optional<std::pair<int, float>> pending;  // state index, normalized time
    };
    static int Find(const Layer& layer, const std::string& state);
    void Enter(Layer& layer, int state, float normalizedTime);
    std::vector<Layer> layers_;
    std::set<std::string> triggers_;
};

}  // namespace engine::ui
