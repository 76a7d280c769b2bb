/*
 * Creates the named object first, then hands it to the builder; an unset builder throws before
 * anything is created.
 */
#include "engine/Template.h"

#include <stdexcept>

#include "engine/Scenes.h"

namespace engine {

SceneObject& Template::Create(SceneObject* parent) const {
    if (!builder_) throw std::logic_error("template '" + name_ + "' is empty");
    SceneObject& object = parent ? parent->CreateChild(name_) : Scenes::CreateObject(name_);
    builder_(object);
    return object;
}

}  // namespace engine
