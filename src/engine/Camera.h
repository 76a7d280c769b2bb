#pragma once
// A camera of the scene; its object's Transform places it.
#include "engine/Component.h"

namespace engine {

class Camera : public Component {
public:
    float FieldOfView() const { return fieldOfView_; }
    void SetFieldOfView(float degrees) { fieldOfView_ = degrees; }

private:
    float fieldOfView_ = 60.0f;
};

}  // namespace engine
