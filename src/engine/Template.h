#pragma once
// A factory of scene objects: what an authored prefab is to a scene.
#include <functional>
#include <string>

#include "engine/SceneObject.h"

namespace engine {

class Template {
public:
    using Builder = std::function<void(SceneObject& root)>;
    Template() = default;
    Template(std::string name, Builder builder) : name_(std::move(name)), builder_(std::move(builder)) {}

    const std::string& Name() const { return name_; }
    bool IsSet() const { return static_cast<bool>(builder_); }
    explicit operator bool() const { return IsSet(); }

    // A new object named after the template under parent (null: a root of the active scene),
    // filled by the builder. Throws std::logic_error when the template is empty.
    SceneObject& Create(SceneObject* parent = nullptr) const;

private:
    std::string name_;
    Builder builder_;
};

}  // namespace engine
