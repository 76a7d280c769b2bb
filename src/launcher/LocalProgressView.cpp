#include "launcher/LocalProgressView.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <limits>
#include <string>

#include "engine/SceneObject.h"
#include "engine/Stage.h"
#include "engine/tasks/Waits.h"
#include "common/Error.h"

namespace {
using engine::ui::ImageKind;

float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

bool Approximately(float a, float b) {
    float bound = std::max(1e-6f * std::max(std::fabs(a), std::fabs(b)),
                           std::numeric_limits<float>::denorm_min() * 8);
    return std::fabs(b - a) < bound;
}
}  // namespace

engine::tasks::Task<> LocalProgressView::Init(float startProgress) {
    engine::Ref<LocalProgressView> self(this);
    auto* bar = _progressRtsfm.Get();
    if (!bar) {
        if (_progressSliced) m_ImgType = ImageKind::Filled;
    } else {
        if (!m_ProgressImg) m_ProgressImg = bar->Owner().Get<engine::ui::Image>();
        auto* image = m_ProgressImg.Get();
        if (!image)
            throw common::NullReferenceError("LocalProgressView: the bar '" + bar->Owner().Name() +
                                                 "' has no image");
        m_ImgType = image->Kind();
        if (m_ImgType != ImageKind::Filled) {
            // GCC 12: the parent is no condition variable and the wait is named; as a temporary with this
            // capturing predicate the coroutine crashed on resumption.
            engine::Ref<engine::ui::Rect> parent = bar->ParentRect();
            const bool hasParent = static_cast<bool>(parent);
            if (hasParent) {
                engine::tasks::WaitUntil laidOut([parent] { return !parent || parent->Width() > 0; },
                                                 engine::Stage::Update, engine::tasks::DestroyToken(*this));
                co_await laidOut;
                if (!self || !parent) co_return;
                _maxWidth = parent->Width();
            }
            // Anchored to the parent's left edge (our rects have no pivot: they are laid out by size only).
            if (auto* rect = _progressRtsfm.Get()) {
                rect->SetAnchorMin({0, 0});
                rect->SetAnchorMax({0, 1});
            }
        }
    }
    ForceSetViewProgress(startProgress);
}

void LocalProgressView::SetProgress(float progress, bool needCallback) {
    ApplyOnMainThread(engine::Ref<LocalProgressView>(this), progress, false, needCallback).Forget();
}

void LocalProgressView::AddProgress(float delta) {
    ApplyOnMainThread(engine::Ref<LocalProgressView>(this), delta, true, true).Forget();
}

void LocalProgressView::AddProgressWithoutCallback(float delta) {
    ApplyOnMainThread(engine::Ref<LocalProgressView>(this), delta, true, false).Forget();
}

engine::tasks::Task<> LocalProgressView::ApplyOnMainThread(engine::Ref<LocalProgressView> self, float value,
                                                           bool isDelta, bool needCallback) {
    co_await engine::tasks::ResumeOnMainThread();
    auto* view = self.Get();
    if (!view) co_return;
    view->SetProgressInternal(isDelta ? view->m_Progress + value : value, needCallback);
}

void LocalProgressView::SetAlpha(float alpha) {
    if (auto* group = _canvasGroup.Get()) group->SetAlpha(Clamp01(alpha));
}

void LocalProgressView::ForceSetViewProgress(float progress) {
    progress = Clamp01(progress);
    m_Progress = progress;
    SetViewProgress(progress);
    if (OnProgressChanged) OnProgressChanged(progress);
}

void LocalProgressView::SetProgressInternal(float progress, bool needCallback) {
    progress = Clamp01(progress);
    if (progress < m_Progress) return;
    if (needCallback && OnProgressChanged) OnProgressChanged(progress);
    m_Progress = progress;
    if (m_Cts) LocalUtility::Cts::Clear(m_Cts);
    m_Cts = LocalUtility::Cts::Create();
    EndViewProgressAsync(m_Progress).Forget();
}

float LocalProgressView::ShownValue() const {
    auto* image = m_ProgressImg.Get();
    if (m_ImgType == ImageKind::Filled && image) return image->FillAmount();
    if (auto* bar = _progressRtsfm.Get(); bar && _minWidth < _maxWidth)
        return (bar->Width() - _minWidth) / (_maxWidth - _minWidth);
    if (m_ImgType == ImageKind::Filled && _progressSliced) return _progressSliced->FillAmount();
    return 0;
}

engine::tasks::Task<> LocalProgressView::EndViewProgressAsync(float targetProgress) {
    engine::Ref<LocalProgressView> self(this);
    const float start = ShownValue();
    for (int i = 1; i <= 30; ++i) {
        float t = std::clamp(static_cast<float>(i) / 30.0f, 0.0f, 1.0f);
        SetViewProgress(start + t * (targetProgress - start));
        if (!m_Cts) co_return;
        bool cancelled = co_await engine::tasks::Yield(engine::Stage::FrameEnd, m_Cts->Token()).OrCancelled();
        if (cancelled || !self) co_return;
    }
    SetViewProgress(targetProgress);
    if (Approximately(targetProgress, 1.0f) && OnProgressComplete) OnProgressComplete();
}

void LocalProgressView::SetViewProgress(float value) {
    if (auto* bar = _progressRtsfm.Get()) {
        if (m_ImgType == ImageKind::Filled) {
            if (auto* image = m_ProgressImg.Get()) image->SetFillAmount(value);
        } else {
            auto size = bar->SizeDelta();
            size.x = _minWidth + (_maxWidth - _minWidth) * value;
            bar->SetSizeDelta(size);
        }
    } else if (auto* sliced = _progressSliced.Get()) {
        sliced->SetFillAmount(value);
    }
    if (auto* label = _progressText.Get()) {
        float percent = value * 100.0f;
        // The default rounding mode: to nearest, halves to even.
        long rounded = std::lrint(percent);
        label->SetText(std::to_string(rounded) + "%");
    }
}

void LocalProgressView::OnDestroy() { LocalUtility::Cts::Clear(m_Cts); }
