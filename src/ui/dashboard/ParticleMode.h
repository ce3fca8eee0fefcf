#pragma once

namespace quill {

/// What the status card's particle band shows: a level (`focused`, both fractions 0…1) or a free
/// drift (`diffuse`).
struct ParticleMode {
    enum class Kind { focused, diffuse };

    Kind kind = Kind::diffuse;
    double progress = 0.0;
    double bonusProgress = 0.0;

    [[nodiscard]] static constexpr ParticleMode focused(double progress, double bonusProgress) {
        return {Kind::focused, progress, bonusProgress};
    }
    [[nodiscard]] static constexpr ParticleMode diffuse() { return {}; }

    /// 0 for the level layout, 1 for the drift.
    [[nodiscard]] constexpr double morphValue() const { return kind == Kind::diffuse ? 1.0 : 0.0; }

    friend constexpr bool operator==(const ParticleMode&, const ParticleMode&) = default;
};

} // namespace quill
