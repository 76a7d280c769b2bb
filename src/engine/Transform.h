#pragma once
// The placement of a scene object: its position relative to its parent. Main thread.
#include "engine/Component.h"
#include "engine/Vector3.h"

namespace engine {

class Transform : public Component {
public:
    const Vector3& LocalPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& position) { localPosition_ = position; }

private:
    Vector3 localPosition_;
};

}  // namespace engine
