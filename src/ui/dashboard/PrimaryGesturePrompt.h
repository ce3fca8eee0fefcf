#pragma once

#include "core/async/Clock.h"
#include "platform/InputSources.h"
#include "ui/dashboard/HomepageGesturePromptMode.h"
#include "ui/kit/ClockAnimation.h"

#include <QWidget>
#include <array>

namespace quill {

class SpacebarKeycap;

/// The one large sentence that tells how to trigger a translation, by the input-source state. A mode
/// change cross-fades the sentences; the area keeps its height in every mode.
class PrimaryGesturePrompt final : public QWidget {
    Q_OBJECT
public:
    /// `englishSwitch` names the English layout in the sentence that asks for it.
    explicit PrimaryGesturePrompt(Clock& clock, InputSources::EnglishSwitch englishSwitch = {},
                                  QWidget* parent = nullptr);

    [[nodiscard]] HomepageGesturePromptMode mode() const { return m_mode; }
    /// `animated` false shows the new sentence at once (its first showing).
    void setMode(HomepageGesturePromptMode mode, bool animated = true);

    /// The sentence read out for a mode.
    [[nodiscard]] static QString accessibilityLabel(HomepageGesturePromptMode mode,
                                                    const InputSources::EnglishSwitch& englishSwitch = {});
    /// The words shown for a mode.
    [[nodiscard]] static QStringList words(HomepageGesturePromptMode mode,
                                           const InputSources::EnglishSwitch& englishSwitch = {});

    [[nodiscard]] SpacebarKeycap& readyKeycap() const { return *m_readyKeycap; }
    [[nodiscard]] SpacebarKeycap& inertKeycap() const { return *m_inertKeycap; }
    /// The content of a mode; shown (possibly fading) or hidden.
    [[nodiscard]] QWidget& content(HomepageGesturePromptMode mode) const;

    [[nodiscard]] QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void applyFade(double progress);

    InputSources::EnglishSwitch m_englishSwitch;
    HomepageGesturePromptMode m_mode = HomepageGesturePromptMode::checkingInputSource;
    HomepageGesturePromptMode m_previous = HomepageGesturePromptMode::checkingInputSource;
    std::array<QWidget*, 3> m_contents{};
    SpacebarKeycap* m_readyKeycap = nullptr;
    SpacebarKeycap* m_inertKeycap = nullptr;
    ClockAnimation m_fade;
};

} // namespace quill
