#pragma once

#include "platform/ClipboardSnapshot.h"
#include "platform/Observation.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>
#include <optional>

namespace quill {

/// A clipboard with a change count that grows with every change of its contents, by anyone.
/// Main thread only.
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    /// A stable name that tells this pasteboard from others (own-write markers are kept per name).
    [[nodiscard]] virtual QString name() const = 0;
    [[nodiscard]] virtual qint64 changeCount() const = 0;
    /// Calls `changed` on the main thread whenever the change count has grown, until the observation is
    /// dropped; null when the desktop does not tell (then only reading the count shows a change).
    [[nodiscard]] virtual std::unique_ptr<Observation> observeChanges(std::function<void()> changed) {
        (void)changed;
        return nullptr;
    }
    /// Empties the pasteboard (a change); returns the new change count.
    virtual qint64 clearContents() = 0;
    /// Puts `text` on the pasteboard as plain text (a change); false when the desktop refused.
    [[nodiscard]] virtual bool setString(const QString& text) = 0;
    /// The plain-text form of the contents; nothing when there is none (an image, files).
    [[nodiscard]] virtual std::optional<QString> string() const = 0;
    /// The text the user last selected anywhere on the desktop (X11's primary selection), apart from the
    /// clipboard; nothing when there is none or the desktop keeps no such selection.
    [[nodiscard]] virtual std::optional<QString> selectedText() const { return std::nullopt; }
    /// Whether the owner marked the contents as a password or other secret (for example the
    /// "x-kde-passwordManagerHint" type with the value "secret").
    [[nodiscard]] virtual bool isConcealed() const = 0;
    /// Every format the pasteboard holds now; empty when it holds nothing.
    [[nodiscard]] virtual ClipboardSnapshot save() const = 0;
    /// Puts `snapshot` back, every format, as one change (an empty one clears); false when the desktop
    /// refused.
    [[nodiscard]] virtual bool restore(const ClipboardSnapshot& snapshot) = 0;
};

} // namespace quill
