/*
 * Holds one label string; GetText returns a reference to it, so a later SetText changes what that
 * reference shows.
 */
#pragma once
// A text label.
#include <string>

#include "engine/Component.h"

namespace engine::ui {

class Text : public Component {
public:
    Text() = default;
    explicit Text(std::string text) : text_(std::move(text)) {}
    const std::string& GetText() const { return text_; }
    void SetText(std::string text) { text_ = std::move(text); }

private:
    std::string text_;
};

}  // namespace engine::ui
