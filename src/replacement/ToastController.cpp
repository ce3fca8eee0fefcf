/*
 * Shows one toast at a time on a single surface and takes it down after its duration. Each
 * presentation gets a new generation number, and timers and fade callbacks carry the number they
 * were made for, so a late one cannot remove a newer toast. `show` and `showAbstain` only compose
 * content; `present` builds the surface if needed, draws and starts the timer. Dismissal fades out
 * first and releases the surface once the fade reports back.
 */
#include "replacement/ToastController.h"

#include "core/text/Text.h"
#include "diagnostics/Logger.h"

#include <algorithm>
#include <cmath>

namespace quill {

namespace {

const QString kTranslatingTitle = QStringLiteral("翻译中…");

Nanoseconds durationOf(double seconds) {
    // Callers pass 1.2 to 30 s; anything not finite or negative counts as no time.
    constexpr double kLongest = 86'400.0;
    // Written as a negated comparison because NaN fails every comparison and so lands here
    // together with negative values.
    if (!(seconds >= 0.0)) {
        return Nanoseconds::zero();
    }
    // The cap of one day keeps the product at 8.64e13 at most, which fits a 64-bit integer.
    return Nanoseconds(static_cast<std::int64_t>(std::min(seconds, kLongest) * 1e9));
}

bool containsAny(const QString& title, std::initializer_list<const char16_t*> words) {
    return std::any_of(words.begin(), words.end(),
                       [&title](const char16_t* word) { return title.contains(QString::fromUtf16(word)); });
}

} // namespace

// `m_self` keeps this object's address behind a shared pointer. Fade callbacks hold it weakly and
// so can tell whether the controller still exists.
ToastController::ToastController(std::unique_ptr<ToastSurface> surface, Clock& clock, Logger& logger)
    : m_surface(std::move(surface))
    , m_clock(clock)
    , m_logger(logger)
    , m_self(std::make_shared<ToastController*>(this)) {}

ToastController::~ToastController() = default;

ToastController::Generation ToastController::present(const ToastContent& content, double durationSeconds,
                                                     std::optional<Owner> owner) {
    m_dismissTimer.reset();
    const Generation generation = ++m_generation;
    // Set on every presentation, also to nothing, so the owner of an earlier toast loses the right
    // to dismiss the current one.
    m_owner = owner;
    if (!m_surface->isBuilt()) {
        m_surface->build();
        // If building fails, the caller still gets a valid generation, but nothing is drawn and no
        // timer is started.
        if (!m_surface->isBuilt()) {
            return generation;
        }
    }
    m_surface->apply(content, cardWidth(content));
    m_surface->fadeIn();
    m_dismissTimer =
        m_clock.schedule(durationOf(durationSeconds), [this, generation] { dismiss(generation); });
    return generation;
}

ToastController::Generation ToastController::show(const QString& title,
                                                  const std::optional<QString>& subtitle,
                                                  double durationSeconds, std::optional<Owner> owner) {
    ToastContent content;
    content.title = title;
    content.subtitle = subtitle;
    content.systemImage = statusIcon(title);
    // Such a title is hidden but stays in the content, so it is still read aloud; without a
    // subtitle the card shrinks to its icon.
    content.suppressesTitle = iconOnlyStatuses().contains(title);
    content.showsProgress = title == kTranslatingTitle;
    return present(content, durationSeconds, owner);
}

ToastController::Generation ToastController::showAbstain(TranslationAbstainReason reason,
                                                         double durationSeconds) {
    ToastContent content;
    content.title = reason == TranslationAbstainReason::unreliableOutput
                        ? QStringLiteral("生成结果不够可靠")
                        : QStringLiteral("这段拼音可能有多种意思");
    content.subtitle = QStringLiteral("把意思写完整，或改用中文后重试");
    content.systemImage = statusIcon(content.title);
    return present(content, durationSeconds);
}

void ToastController::dismiss(Generation generation) {
    // A stale generation or a surface that was never built makes this a no-op, so callers may pass
    // a number long out of date.
    if (generation != m_generation || !m_surface->isBuilt()) {
        return;
    }
    // The callback may run after the controller is gone, so it captures a weak pointer rather than
    // `this`.
    std::weak_ptr<ToastController*> self = m_self;
    m_surface->fadeOut([self, generation] {
        const auto alive = self.lock();
        if (!alive) {
            return;
        }
        ToastController& controller = **alive;
        // Checked again because `present` may have run during the fade; releasing now would take
        // away the surface the new toast is using.
        if (generation != controller.m_generation || !controller.m_surface->isBuilt()) {
            return; // a newer toast took the window over during the fade
        }
        controller.m_surface->release();
        controller.m_logger.write(LogLevel::Debug, QStringLiteral("toast visual resources released"),
                                  {{QStringLiteral("generation"), static_cast<qlonglong>(generation)}});
    });
}

void ToastController::dismissOwn(Owner owner) {
    // A toast presented without an owner matches no owner and is left alone here.
    if (m_owner == owner) {
        dismiss(m_generation);
    }
}

void ToastController::dismiss() {
    dismiss(m_generation);
}

// The first match wins, so the order of the tests is part of the result. "取消失败" is a failure
// before it is a cancellation, and "更新完成" gets the download arrow rather than the checkmark.
QString ToastController::statusIcon(const QString& title) {
    if (title == kTranslatingTitle) {
        return QStringLiteral("hourglass");
    }
    if (title == QStringLiteral("已取消")) {
        return QStringLiteral("xmark.circle");
    }
    // Needs its exact test up here, since the title contains "版本" and would otherwise get the
    // download arrow.
    if (title == QStringLiteral("已是最新版本")) {
        return QStringLiteral("checkmark.circle");
    }
    if (containsAny(title, {u"翻译中", u"加载中", u"处理中"})) {
        return QStringLiteral("hourglass");
    }
    if (containsAny(title, {u"已复制"})) {
        return QStringLiteral("doc.on.doc");
    }
    if (containsAny(title,
                    {u"失败", u"过长", u"网络", u"断开", u"超时", u"无法连接", u"有误", u"用完", u"无效",
                     u"异常", u"请求太快", u"没有返回", u"敏感", u"隐私", u"不可用", u"状态已变化"})) {
        return QStringLiteral("exclamationmark.triangle");
    }
    if (containsAny(title, {u"取消", u"关闭"})) {
        return QStringLiteral("xmark.circle");
    }
    if (containsAny(title, {u"版本", u"更新"})) {
        return QStringLiteral("arrow.down.circle");
    }
    if (containsAny(title, {u"完成", u"成功", u"开启", u"切换", u"修正", u"无需修改"})) {
        return QStringLiteral("checkmark.circle");
    }
    return QStringLiteral("info.circle");
}

const QStringList& ToastController::iconOnlyStatuses() {
    static const QStringList statuses{QStringLiteral("已取消")};
    return statuses;
}

int ToastController::cardWidth(const ToastContent& content) {
    if (!content.isIconOnly()) {
        return kCardWidth;
    }
    const auto markerLength = content.statusMarker ? text::graphemeCount(*content.statusMarker) : 0;
    // A three-character marker asks for 24 + 12 * 3 = 60 and no marker for 24, before the limits
    // apply.
    return static_cast<int>(
        std::clamp<qsizetype>(24 + 12 * markerLength, kIconOnlyMinimumWidth, kIconOnlyMaximumWidth));
}

} // namespace quill
