#pragma once
// Images: plain, nine-sliced or filled; a filled image shows the fraction given by its fill amount.
#include <string>

#include "engine/Component.h"

namespace engine::ui {

enum class ImageKind { Plain, Sliced, Filled };

const char* ToString(ImageKind kind);

class Image : public Component {
public:
    ImageKind Kind() const { return kind_; }
    void SetKind(ImageKind kind) { kind_ = kind; }
    // 0..1 (clamped).
    float FillAmount() const { return fillAmount_; }
    void SetFillAmount(float amount);
    // True when the fill amount decides what is drawn.
    virtual bool ShowsFill() const { return kind_ == ImageKind::Filled; }
    const std::string& Sprite() const { return sprite_; }
    void SetSprite(std::string sprite) { sprite_ = std::move(sprite); }

private:
    ImageKind kind_ = ImageKind::Plain;
    float fillAmount_ = 1;
    std::string sprite_;
};

// A nine-sliced image that also fills: the borders keep their size while the fill amount grows.
class SlicedFilledImage : public Image {
public:
    SlicedFilledImage() { SetKind(ImageKind::Sliced); }
    bool ShowsFill() const override { return true; }
};

}  // namespace engine::ui
