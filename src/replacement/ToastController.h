#pragma once

#include "core/async/Clock.h"
#include "pinyin/TranslationAbstainReason.h"
#include "replacement/ToastContent.h"
#include "replacement/ToastSurface.h"

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

namespace quill {

class Logger;

/// The only way to show transient status: one toast at a time, each presentation with a new generation
/// so a caller can take down exactly its own toast and a late timer never hides a newer one. The
/// application creates one instance. Main thread only.
class ToastController {
public:
    using Generation = std::int64_t;
    /// Who presented a toast (a sentence command, say), so that it takes down only its own.
    using Owner = std::uint64_t;

    static constexpr int kCardWidth = 328;
    static constexpr int kIconOnlyMinimumWidth = 48;
    static constexpr int kIconOnlyMaximumWidth = 180;

    ToastController(std::unique_ptr<ToastSurface> surface, Clock& clock, Logger& logger);
    ~ToastController();
    ToastController(const ToastController&) = delete;
    ToastController& operator=(const ToastController&) = delete;

    /// Shows `content` for `durationSeconds` (finite, not negative) and returns its generation. The
    /// generation is taken even when the window cannot be built.
    Generation present(const ToastContent& content, double durationSeconds,
                       std::optional<Owner> owner = std::nullopt);
    /// A title toast: the symbol from the title, icon-only for the titles in `iconOnlyStatuses()`,
    /// pulsing for "翻译中…".
    Generation show(const QString& title, const std::optional<QString>& subtitle, double durationSeconds,
                    std::optional<Owner> owner = std::nullopt);
    /// The toast for a model that declined to answer.
    Generation showAbstain(TranslationAbstainReason reason, double durationSeconds);
    /// Fades out and releases the toast if `generation` is still the current one.
    void dismiss(Generation generation);
    /// Takes down the current toast only when `owner` presented it: never one another caller showed since.
    void dismissOwn(Owner owner);
    /// Takes down whatever toast is current (the services pause).
    void dismiss();

    [[nodiscard]] Generation presentationGeneration() const { return m_generation; }
    [[nodiscard]] bool hasPendingDismissal() const { return m_dismissTimer && m_dismissTimer->isActive(); }

    /// The status symbol a title stands for.
    [[nodiscard]] static QString statusIcon(const QString& title);
    /// Titles shown as an icon only.
    [[nodiscard]] static const QStringList& iconOnlyStatuses();
    /// The card width for `content`: marker-sized for icon-only content, else `kCardWidth`.
    [[nodiscard]] static int cardWidth(const ToastContent& content);

private:
    std::unique_ptr<ToastSurface> m_surface;
    Clock& m_clock;
    Logger& m_logger;
    std::unique_ptr<TimerHandle> m_dismissTimer;
    Generation m_generation = 0;
    /// Who presented the current toast.
    std::optional<Owner> m_owner;
    /// Lets the fade-out completion find out whether the controller still exists.
    std::shared_ptr<ToastController*> m_self;
};

} // namespace quill
