/*
 * Turns the active preset and the credit figures into the strings and fractions the card displays.
 * derive works on plain values alone, without a store, and of feeds it from one; particleMode then
 * picks the band's form from the finished result.
 */
#include "ui/dashboard/StatusCardValues.h"

#include "presets/PresetStore.h"

#include <algorithm>

namespace quill {

ParticleMode StatusCardValues::particleMode() const {
    return official ? ParticleMode::focused(focusedProgress, bonusFraction) : ParticleMode::diffuse();
}

StatusCardValues StatusCardValues::derive(const std::optional<APIPreset>& active,
                                          std::optional<qint64> creditsRemaining,
                                          std::optional<qint64> creditsTotal, qint64 creditsBonus) {
    StatusCardValues values;
    // Having no active preset counts as not official, so it takes the custom branch below and
    // shows a dash.
    values.official = active && active->builtIn;
    // The test for a positive total also guards both divisions below.
    const bool known = creditsRemaining && creditsTotal && *creditsTotal > 0;
    // Whole percent in integers: 29 of 100 must read 29 %, which 0.29 × 100 in doubles does not.
    const qint64 percent =
        known ? std::clamp(*creditsRemaining * 100 / *creditsTotal, qint64{0}, qint64{100}) : 0;
    if (known) {
        values.focusedProgress =
            std::clamp(static_cast<double>(*creditsRemaining) / static_cast<double>(*creditsTotal), 0.0, 1.0);
    }
    // A bonus of 25 gives 0.25 and one of 150 stops at 1.0, while the bonus line still prints
    // +150%. The fraction is set for custom presets too, where particleMode ignores it.
    values.bonusFraction = std::clamp(static_cast<double>(creditsBonus) / 100.0, 0.0, 1.0);
    if (values.official) {
        values.title = QStringLiteral("FREE CREDITS");
        values.mainText =
            creditsRemaining ? QString::number(percent) + QLatin1Char('%') : QStringLiteral("--%");
        if (creditsBonus >= 1) {
            values.bonusLine = QStringLiteral("BONUS +") + QString::number(creditsBonus) + QLatin1Char('%');
        }
    } else {
        values.title = QStringLiteral("CUSTOM MODEL");
        values.mainText = active ? active->modelName : QStringLiteral("—");
    }
    return values;
}

StatusCardValues StatusCardValues::of(const PresetStore& store) {
    return derive(store.activePreset(), store.creditsRemaining(), store.creditsTotal(), store.creditsBonus());
}

} // namespace quill
