#pragma once

#include "presets/APIPreset.h"
#include "ui/dashboard/ParticleMode.h"

#include <QString>
#include <optional>

namespace quill {

class PresetStore;

/// What the status card shows, derived from the preset store's active preset and credit figures.
struct StatusCardValues {
    /// The active preset is the built-in official one.
    bool official = false;
    /// Share of credits left, 0…1.
    double focusedProgress = 0.0;
    /// The big text: the credit percentage, the custom model's name, or a dash.
    QString mainText;
    /// The bonus as a fraction, 0…1.
    double bonusFraction = 0.0;
    /// "BONUS +n%" when there is a bonus of at least 1.
    std::optional<QString> bonusLine;
    /// The header's title.
    QString title;

    [[nodiscard]] ParticleMode particleMode() const;

    [[nodiscard]] static StatusCardValues derive(const std::optional<APIPreset>& active,
                                                 std::optional<qint64> creditsRemaining,
                                                 std::optional<qint64> creditsTotal, qint64 creditsBonus);
    [[nodiscard]] static StatusCardValues of(const PresetStore& store);

    friend bool operator==(const StatusCardValues&, const StatusCardValues&) = default;
};

} // namespace quill
