/*
 * Turns a toast's content into the marker and text its card shows, and works out how strongly the
 * marker shows. Marker and text are chosen by precedence: the first source that applies ends the
 * search, so a result, a diff and a title never appear together. The opacity functions keep no
 * state; ToastView passes in the time elapsed on its clock.
 */
#include "ui/toast/ToastCopy.h"

#include "ui/kit/Motion.h"
#include "ui/toast/ToastMetrics.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace toast_copy {

namespace m = toast_metrics;

QString markerForSymbol(const std::optional<QString>& systemImage) {
    if (!systemImage) {
        return QStringLiteral("[i]");
    }
    struct Rule {
        const char* fragment;
        const char16_t* marker;
    };
    // The search is case-sensitive and finds a fragment anywhere in the name, so
    // "checkmark.circle" gives [✓]. A name that matches no rule gets [i], like an absent one.
    static constexpr Rule kRules[] = {
        {"checkmark", u"[✓]"}, {"thumbsup", u"[✓]"},    {"doc.on.doc", u"[✓]"},
        {"xmark", u"[×]"},     {"exclamation", u"[!]"}, {"hourglass", u"[·]"},
    };
    for (const auto& rule : kRules) {
        if (systemImage->contains(QLatin1String(rule.fragment))) {
            return QString::fromUtf16(rule.marker);
        }
    }
    return QStringLiteral("[i]");
}

QString marker(const ToastContent& content) {
    // A set marker wins even when it is empty, because only its presence is tested.
    return content.statusMarker ? *content.statusMarker : markerForSymbol(content.systemImage);
}

QList<ToastLine> lines(const ToastContent& content) {
    QList<ToastLine> result;
    const auto secondary = [&result](const QString& text) {
        result.append({ToastLine::Kind::secondary, text, {}});
    };
    // Presence alone selects this branch: an empty primary text still hides the diff and the
    // title.
    if (content.primaryText) {
        result.append({ToastLine::Kind::result, *content.primaryText, {}});
        if (const auto below = content.resultSecondaryText()) {
            secondary(*below);
        }
        return result;
    }
    if (content.diffRuns) {
        result.append({ToastLine::Kind::diff, {}, *content.diffRuns});
        if (content.chineseTranslation && !content.chineseTranslation->isEmpty()) {
            secondary(*content.chineseTranslation);
        }
        return result;
    }
    // Without a title the subtitle is dropped too, and the list can come back empty.
    if (!content.suppressesTitle && !content.title.isEmpty()) {
        result.append({ToastLine::Kind::title, content.title, {}});
        if (content.subtitle && !content.subtitle->isEmpty()) {
            secondary(*content.subtitle);
        }
    }
    return result;
}

double pulseOpacity(double elapsedSeconds) {
    const double halfPeriods = std::max(0.0, elapsedSeconds) / m::kPulseHalfPeriodSeconds;
    const double whole = std::floor(halfPeriods);
    const double eased = motion::kEaseInOut(halfPeriods - whole);
    // Even half periods fade and odd ones return: 0.825 s is 1.5 half periods, so whole is 1 and
    // the marker is on its way back up.
    const bool fading = static_cast<long long>(whole) % 2 == 0;
    const double span = 1.0 - m::kPulseLowOpacity;
    return fading ? 1.0 - span * eased : m::kPulseLowOpacity + span * eased;
}

double markerOpacity(bool showsProgress, bool reduceMotion, double elapsedSeconds) {
    if (!showsProgress) {
        return 1.0;
    }
    if (reduceMotion) {
        return m::kReducedMotionProgressOpacity;
    }
    return pulseOpacity(elapsedSeconds);
}

} // namespace toast_copy

} // namespace quill
