/*
 * Computes the dots of a frame from its input alone; the only things kept between calls are
 * constant tables built on first use. For each seed, frame() blends grid and scatter positions by
 * the dot's own morph value, adds drift or sway and the pointer's push, picks colour and opacity,
 * and confines the result to the canvas or to the dot's cell. Drifting dots then pass through
 * separatedCenters, which keeps their order because colours are matched to points by index. Seeds
 * come from a fixed generator, so equal inputs give equal frames.
 */
#include "ui/dashboard/ParticleMotion.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace quill {

namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kMinimumSpacing = 4.0;
constexpr double kEdgeInset = 1.5;
constexpr double kMorphSeconds = 0.55;
// Used by morphValue only; in frame() each dot waits for its own staggerDelay instead.
constexpr double kMorphLead = 0.12;
constexpr double kPushRadius = 90.0;
constexpr double kPushDistance = 24.0;
constexpr double kRippleThreshold = 0.008;
constexpr double kDriftLimit = 8.0;
constexpr double kBonusCycleSeconds = 48.0;
// Must equal the sum of the duration weights in bonusHueStops(), or the cycle would end early or
// run past the last stop.
constexpr double kBonusWeightSum = 8.05;
constexpr double kLitOpacity = 0.85;
constexpr double kDimOpacity = 0.14;

double luma(const ParticleMotion::Rgb& rgb) {
    return 0.2126 * rgb.red + 0.7152 * rgb.green + 0.0722 * rgb.blue;
}

double wrapDegrees(double hue) {
    double wrapped = std::fmod(hue, 360.0);
    if (wrapped < 0) {
        wrapped += 360.0;
    }
    // Adding 360 to a tiny negative remainder can round to exactly 360, which is outside the range
    // and becomes 0.
    return wrapped >= 360.0 ? 0.0 : wrapped;
}

double easeOutCubic(double q) {
    return 1.0 - std::pow(1.0 - q, 3.0);
}

// Clamps one coordinate into the canvas with the edge inset; a side of exactly 3 pt has room only
// for its midpoint.
double insetClamp(double value, double side) {
    // Below 3 the lower bound would exceed the upper one, which std::clamp does not allow.
    if (side <= 2 * kEdgeInset) {
        return side / 2.0;
    }
    return std::clamp(value, kEdgeInset, side - kEdgeInset);
}

} // namespace

std::vector<ParticleSeed> ParticleMotion::generateParticles() {
    // The xorshift state must not start at zero, as it would then stay zero for good.
    std::uint64_t state = 1729;
    const auto next = [&state] {
        state ^= state << 13U;
        state ^= state >> 7U;
        state ^= state << 17U;
        // The low 24 bits divided by 2^24 - 1 give a value from 0 to 1, both ends included.
        return static_cast<double>(state & 0xFFFFFFU) / 16777215.0;
    };
    constexpr double kRowLines[kRows] = {0.18, 0.5, 0.82};
    std::vector<ParticleSeed> seeds;
    seeds.reserve(kColumns * kRows);
    for (int column = 0; column < kColumns; ++column) {
        for (int row = 0; row < kRows; ++row) {
            // Five draws per seed in a fixed order: adding, dropping or reordering one changes the
            // whole pattern that follows.
            const double r1 = next();
            const double r2 = next();
            const double r3 = next();
            const double r4 = next();
            const double r5 = next();
            ParticleSeed seed;
            seed.id = column * kRows + row;
            seed.column = column;
            seed.row = row;
            seed.gridX = (column + 0.5) / kColumns;
            seed.gridY = kRowLines[row];
            seed.scatterX = r1;
            seed.scatterY = 0.05 + 0.9 * r2;
            seed.scatterAlpha = 0.13 + 0.28 * r3;
            // The wave runs from left to right. The last dot (column 34, row 2) waits about 0.244
            // s and arrives about 0.794 s after the switch.
            seed.staggerDelay = static_cast<double>(column) / kColumns * 0.22 + row * 0.015;
            seed.phase = 2 * kPi * r4;
            seed.hoverSensitivity = 0.3 + 0.7 * r5;
            seeds.push_back(seed);
        }
    }
    return seeds;
}

const std::vector<ParticleSeed>& ParticleMotion::particles() {
    static const std::vector<ParticleSeed> seeds = generateParticles();
    return seeds;
}

ParticleMotion::Rgb ParticleMotion::rgbComponents(double hue, double saturation) {
    const double h = wrapDegrees(hue) / 60.0;
    const double c = saturation;
    const double x = c * (1.0 - std::abs(std::fmod(h, 2.0) - 1.0));
    // Lifts all channels so that the largest is 1. Hue 120 at saturation 0.5 gives (0, 0.5, 0)
    // plus 0.5, that is (0.5, 1, 0.5).
    const double m = 1.0 - c;
    Rgb rgb;
    switch (std::clamp(static_cast<int>(h), 0, 5)) {
    case 0:
        rgb = {c, x, 0};
        break;
    case 1:
        rgb = {x, c, 0};
        break;
    case 2:
        rgb = {0, c, x};
        break;
    case 3:
        rgb = {0, x, c};
        break;
    case 4:
        rgb = {x, 0, c};
        break;
    default:
        rgb = {c, 0, x};
        break;
    }
    return {rgb.red + m, rgb.green + m, rgb.blue + m};
}

ParticleMotion::Hsb ParticleMotion::constrainedBonusColor(double hue) {
    // Hues that look bright by themselves get more saturation and less brightness. Blue (240) has
    // luma 0.07, so k is 0 and the result 0.82 and 0.88; yellow (60) has 0.93, so k is 1 and the
    // result 1.0 and 0.68.
    const double lightness = luma(rgbComponents(hue, 1.0));
    double k = std::clamp((lightness - 0.40) / (0.85 - 0.40), 0.0, 1.0);
    k = k * k * (3.0 - 2.0 * k);
    const double saturation = 0.82 + (1.0 - 0.82) * k;
    double brightness = 0.88 + (0.68 - 0.88) * k;
    const double shown = brightness * luma(rgbComponents(hue, saturation));
    if (shown > 0.64) {
        brightness *= 0.64 / shown;
    }
    // The clamp comes last, so the floor of 0.68 holds even where the luma cap asks for less. The
    // hue is passed through unwrapped.
    return {hue, saturation, std::clamp(brightness, 0.68, 0.88)};
}

const std::vector<ParticleMotion::BonusHueStop>& ParticleMotion::bonusHueStops() {
    // Hues keep rising past 360 so that interpolation runs one way round the wheel. The last stop,
    // 595, is 235 again and closes the cycle; it is only an end point, hence its zero weight.
    static const std::vector<BonusHueStop> stops = {
        {235, 1.4},  {275, 1.4}, {320, 1.2},  {360, 0.55}, {415, 0.7},
        {455, 0.65}, {515, 0.5}, {545, 0.65}, {575, 1.0},  {595, 0},
    };
    return stops;
}

ParticleMotion::Hsb ParticleMotion::bonusColorHSB(double time) {
    double t = std::fmod(time, kBonusCycleSeconds);
    if (t < 0) {
        t += kBonusCycleSeconds;
    }
    // At 12 s the distance is 2.0125, which lies in the second stretch (1.4 to 2.8). There u is
    // 0.4375, eased to about 0.407, and the hue is 275 + 45 * 0.407, about 293.
    const double distance = t / kBonusCycleSeconds * kBonusWeightSum;
    const auto& stops = bonusHueStops();
    std::size_t index = 0;
    double start = 0.0;
    double found = 0.0;
    bool matched = false;
    for (std::size_t i = 0; i + 1 < stops.size(); ++i) {
        const double weight = stops[i].durationWeight;
        if (distance >= start && distance < start + weight) {
            index = i;
            found = start;
            matched = true;
            break;
        }
        start += weight;
    }
    if (!matched) {
        index = 0;
        found = 0.0;
    }
    const double weight = stops[index].durationWeight;
    const double u = weight == 0.0 ? 0.0 : std::clamp((distance - found) / weight, 0.0, 1.0);
    const double hue = stops[index].hue + (stops[index + 1].hue - stops[index].hue) * u * u * (3.0 - 2.0 * u);
    return constrainedBonusColor(wrapDegrees(hue));
}

// Takes the points greedily in order: each keeps its clamped place if that is free, otherwise it
// moves to the first free spot found around it. The result has one point per input in the same
// order, except for the fallback grid, which may hold fewer, and a canvas under 3 in either
// direction, which gives none.
std::vector<QPointF> ParticleMotion::separatedCenters(const std::vector<QPointF>& points, QSizeF canvasSize) {
    const double width = canvasSize.width();
    const double height = canvasSize.height();
    if (width < 3.0 || height < 3.0) {
        return {};
    }
    const auto clamped = [&](QPointF p) {
        return QPointF(insetClamp(p.x(), width), insetClamp(p.y(), height));
    };
    std::vector<QPointF> accepted;
    accepted.reserve(points.size());
    // The accepted points by cell of the minimum spacing's side: a point closer than the spacing lies
    // in one of the nine cells around, so each check reads a few points instead of all of them. Cells
    // beyond the last gather in it (still right, as the cells stay in order).
    constexpr int kMostCells = 256;
    const auto cellOf = [](double value, int cells) {
        const double cell = std::floor(value / kMinimumSpacing);
        return cell >= 0.0 ? (cell < cells ? static_cast<int>(cell) : cells - 1) : 0;
    };
    const int columns = cellOf(width, kMostCells) + 1;
    const int rows = cellOf(height, kMostCells) + 1;
    // Each cell heads a linked list of indices into accepted, with -1 as its end; nextInCell holds
    // the link of the accepted point of the same index.
    std::vector<int> firstInCell(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows), -1);
    std::vector<int> nextInCell;
    nextInCell.reserve(points.size());
    const auto isFree = [&](QPointF p) {
        const int column = cellOf(p.x(), columns);
        const int row = cellOf(p.y(), rows);
        for (int r = std::max(row - 1, 0); r <= std::min(row + 1, rows - 1); ++r) {
            for (int c = std::max(column - 1, 0); c <= std::min(column + 1, columns - 1); ++c) {
                for (int i = firstInCell[static_cast<std::size_t>(r) * columns + c]; i >= 0;
                     i = nextInCell[static_cast<std::size_t>(i)]) {
                    const QPointF q = accepted[static_cast<std::size_t>(i)];
                    const double dx = p.x() - q.x();
                    const double dy = p.y() - q.y();
                    // Strictly less, so points exactly 4 apart, such as neighbours in the fallback
                    // grid, count as separate.
                    if (dx * dx + dy * dy < kMinimumSpacing * kMinimumSpacing) {
                        return false;
                    }
                }
            }
        }
        return true;
    };
    const auto accept = [&](QPointF p) {
        int& first =
            firstInCell[static_cast<std::size_t>(cellOf(p.y(), rows)) * columns + cellOf(p.x(), columns)];
        // Both vectors must grow together to keep their indices matched. The reference stays valid
        // because firstInCell does not grow.
        nextInCell.push_back(first);
        first = static_cast<int>(accepted.size());
        accepted.push_back(p);
    };
    for (const QPointF& point : points) {
        const QPointF p = clamped(point);
        if (isFree(p)) {
            accept(p);
            continue;
        }
        // The sixteen directions tried, worked out once rather than for every crowded dot of every frame.
        static const auto directions = [] {
            std::array<QPointF, 16> all;
            for (int k = 0; k < 16; ++k) {
                const double angle = k * kPi / 8.0;
                all[static_cast<std::size_t>(k)] = QPointF(std::cos(angle), std::sin(angle));
            }
            return all;
        }();
        std::optional<QPointF> placed;
        // Rings of radius 1 to 16 are tried from the inside out, so the shift stays small.
        // Clamping may pull a candidate back to the edge, which is why it is tested after the
        // clamp.
        for (int j = 1; j <= 16 && !placed; ++j) {
            for (const QPointF& direction : directions) {
                const QPointF candidate = clamped(p + QPointF(j * direction.x(), j * direction.y()));
                if (isFree(candidate)) {
                    placed = candidate;
                    break;
                }
            }
        }
        if (!placed) {
            // Too crowded to separate: a plain grid of as many points as fit.
            const auto columns = static_cast<std::size_t>(std::floor((width - 3.0) / 4.0)) + 1;
            const auto rows = static_cast<std::size_t>(std::floor((height - 3.0) / 4.0)) + 1;
            const std::size_t count = std::min(columns * rows, points.size());
            std::vector<QPointF> grid;
            grid.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                grid.emplace_back(4.0 * static_cast<double>(i % columns) + 1.5,
                                  4.0 * static_cast<double>(i / columns) + 1.5);
            }
            return grid;
        }
        accept(*placed);
    }
    return accepted;
}

double ParticleMotion::morphValue(double from, double target, std::optional<double> startedAt, double now) {
    if (!startedAt) {
        return target;
    }
    // The value stays at `from` for the first 0.12 s and reaches the target 0.67 s after the
    // start.
    const double q = std::clamp((now - *startedAt - kMorphLead) / kMorphSeconds, 0.0, 1.0);
    return from + easeOutCubic(q) * (target - from);
}

std::vector<ParticleMotion::Dot> ParticleMotion::frame(const FrameInput& in) {
    const double w = in.canvas.width();
    const double h = in.canvas.height();
    const bool diffuse = in.mode.kind == ParticleMode::Kind::diffuse;
    const double d = in.time;
    // Without a switch, 1.0 is later than the last dot's arrival, so every dot counts as settled
    // at morphTarget.
    const double tm = in.morphStartedAt ? d - *in.morphStartedAt : 1.0;
    // Reduced motion freezes drift, sway and the bonus colour at time 0, while the morph still
    // reads the real clock through tm.
    const double T = in.reduceMotion ? 0.0 : d;
    const Hsb bonus = bonusColorHSB(T);
    const QColor bonusColour =
        QColor::fromHsvF(static_cast<float>(bonus.hue / 360.0), static_cast<float>(bonus.saturation),
                         static_cast<float>(bonus.brightness));
    const std::optional<QPointF> pointer = in.hoverLocation ? in.hoverLocation : in.lastHoverLocation;
    double amplitude = 0.0;
    if (!in.reduceMotion) {
        if (in.hoverLocation) {
            amplitude = 1.0;
        } else if (in.hoverEndedAt) {
            const double s = d - *in.hoverEndedAt;
            // A damped swing after the pointer leaves: it starts at 1 and is about -0.38 after
            // 0.17 s, where the dots are drawn towards the pointer's last place. After about 0.88
            // s it stays under the threshold and the push is skipped.
            amplitude = s > 0 ? std::cos(18.0 * s) * std::exp(-5.5 * s) : 1.0;
        }
    }
    const bool pushes = pointer && std::abs(amplitude) > kRippleThreshold;
    const double cw = w / kColumns;
    // The sway leaves 4 between neighbouring columns: at width 420 a column is 12 wide and rx is
    // 4. At 140 or less rx is 0 and the dots stay on their column's centre.
    const double rx = std::max((cw - 4.0) / 2.0, 0.0);
    const double progress = in.mode.progress;
    const double bonusProgress = in.mode.bonusProgress;

    const auto withAlpha = [](QColor colour, double opacity) {
        colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * opacity, 0.0, 1.0)));
        return colour;
    };

    // The particle clock counts seconds since 2001: a sine of such a large angle goes through the
    // library's slow exact reduction, so each rate's angle is wrapped once per frame, not per dot.
    const auto turn = [T](double rate) { return std::remainder(rate * T, 2 * kPi); };
    const double drift06 = turn(0.6);
    const double drift035 = turn(0.35);
    const double drift048 = turn(0.48);
    const double drift04 = turn(0.4);
    const double level = turn(0.28);
    // Wrapped by itself: 0.83 times the already wrapped level angle would jump at each wrap.
    const double levelLag = turn(0.83 * 0.28);
    const double ripple = turn(2.0);

    const auto& seeds = particles();
    std::vector<QPointF> points;
    std::vector<QColor> colours;
    points.reserve(seeds.size());
    colours.reserve(seeds.size());
    for (const ParticleSeed& seed : seeds) {
        const double phi = seed.phase;
        const double q = std::clamp((tm - seed.staggerDelay) / kMorphSeconds, 0.0, 1.0);
        const double m = in.morphFrom + easeOutCubic(q) * (in.morphTarget - in.morphFrom);
        const double ry = h * (0.18 + 0.32 * seed.row);
        // The smallest of the room below, the room above and half the row distance less 2, so rows
        // also stay 4 apart. At height 50 the top row has ry = 9 and vy = 6.
        const double vy = std::max(std::min({h - 1.5 - ry, ry - 1.5, 0.16 * h - 2.0}), 0.0);

        double ox = 0.0;
        double oy = 0.0;
        if (diffuse) {
            ox = 10.0 * std::sin(drift06 + phi) + 5.0 * std::sin(drift035 + 2.7 * phi);
            oy = 7.0 * std::cos(drift048 + 1.3 * phi) + 4.0 * std::cos(drift04 + 3.1 * phi);
            const double length = std::hypot(ox, oy);
            if (length > kDriftLimit) {
                ox *= kDriftLimit / length;
                oy *= kDriftLimit / length;
            }
        } else {
            // The inverse of the tanh further down: an undisturbed settled dot ends at 0.94 * rx *
            // sin of its angle from the centre. The factor 0.94 keeps atanh finite.
            ox = rx * std::atanh(0.94 * std::sin(level + phi));
            oy = vy * std::atanh(0.94 * std::cos(0.3 * phi + levelLag + 0.83 * phi));
        }
        double x = w * (seed.gridX + (seed.scatterX - seed.gridX) * m) + ox;
        double y = h * (seed.gridY + (seed.scatterY - seed.gridY) * m) + oy;

        if (pushes) {
            const double dx = x - pointer->x();
            const double dy = y - pointer->y();
            const double dist = std::sqrt(dx * dx + dy * dy);
            // A dot exactly under the pointer has no direction to be pushed in and stays put.
            if (dist > 0 && dist < kPushRadius) {
                const double theta = std::atan2(dy, dx);
                const double fall = 1.0 - dist / kPushRadius;
                // The push falls off with the square: at half the radius, full amplitude and
                // sensitivity 1 it is 24 * 0.25 = 6. The terms with 0.4 add a sideways swirl.
                const double k = amplitude * seed.hoverSensitivity * kPushDistance * fall * fall;
                x += k * std::cos(theta) + 0.4 * k * std::cos(theta + kPi / 2) * std::sin(ripple + phi);
                y += k * std::sin(theta) + 0.4 * k * std::sin(theta + kPi / 2) * std::cos(ripple + phi);
            }
        }

        QColor colour = in.primary;
        double base = kDimOpacity;
        if (!diffuse) {
            const double f = (seed.column + 0.5) / kColumns;
            // A column lights once the level reaches its centre: 0.5 lights columns 0 to 17.
            // Column 0 lights for any level above zero, so a tiny level still shows.
            const auto lit = [&](double p) { return p > 0 && (seed.column == 0 || p >= f); };
            if (lit(bonusProgress)) {
                colour = bonusColour;
                base = kLitOpacity;
            } else if (lit(progress)) {
                base = kLitOpacity;
                // The second test leaves column 0 in the primary colour while the level is below
                // its centre. For the others g rises to the right, so the orange turns redder
                // towards the level's end.
                if (progress < 0.3 && progress >= f) {
                    const double g = 1.0 - (progress - f) / std::max(progress, 0.01);
                    const double hw = g * (progress < 0.1 ? 0.85 : 0.55);
                    colour = QColor::fromRgbF(0.92F, static_cast<float>(0.55 - 0.35 * hw),
                                              static_cast<float>(0.18 - 0.08 * hw));
                }
            }
        }
        // At m = 0 the dot has its lit or dim opacity, at m = 1 its own scatterAlpha.
        const double opacity = base + m * (seed.scatterAlpha - base);

        if (diffuse) {
            x = insetClamp(x, w);
            y = insetClamp(y, h);
        } else {
            const double cx = cw * (seed.column + 0.5);
            // The tanh squeezes any offset, however far the morph or the push carried the dot,
            // back to within rx of its column's centre; this is what keeps level dots apart
            // without separatedCenters.
            x = rx > 0 ? cx + rx * std::tanh((x - cx) / rx) : cx;
            y = vy > 0 ? ry + vy * std::tanh((y - ry) / vy) : ry;
        }
        // On the way from drift to level, a dot takes its level colour only in the second half of
        // its blend.
        if (diffuse || m >= 0.5) {
            colour = in.primary;
        }
        points.emplace_back(x, y);
        colours.push_back(withAlpha(colour, opacity));
    }
    if (diffuse) {
        points = separatedCenters(points, in.canvas);
    }
    std::vector<Dot> dots;
    dots.reserve(points.size());
    // Runs over the points, not the seeds, because separatedCenters may have returned fewer; the
    // surplus colours are then left out.
    for (std::size_t i = 0; i < points.size(); ++i) {
        dots.push_back({points[i], colours[i]});
    }
    return dots;
}

} // namespace quill
