/*
 * Gives image kinds their text names and keeps the fill amount in range.
 */
#include "engine/ui/Image.h"

#include <algorithm>
#include <cmath>

namespace engine::ui {

const char* ToString(ImageKind kind) {
    switch (kind) {
        case ImageKind::Plain: return "plain";
        case ImageKind::Sliced: return "sliced";
        case ImageKind::Filled: return "filled";
    }
    return "plain";
}

void Image::SetFillAmount(float amount) {
    // NaN is tested first because std::clamp would return it unchanged.
    fillAmount_ = std::isnan(amount) ? 0.0f : std::clamp(amount, 0.0f, 1.0f);
}

}  // namespace engine::ui
