#include "platform/x11/LateKeyPacing.h"

#include <QFile>
#include <QString>
#include <QTextBoundaryFinder>
#include <QtGlobal>
#include <algorithm>
#include <array>

namespace quill::x11 {

namespace {
constexpr std::chrono::milliseconds kPollInterval{2};
} // namespace

LateKeyPacing::LateKeyPacing(Timing timing, PacedProcess paced)
    : m_echo(timing, kPollInterval)
    , m_paced(std::move(paced)) {}

LateKeyPacing::LateKeyPacing(std::function<bool()> inputMethodRuns, Timing timing)
    : LateKeyPacing(timing, [inputMethodRuns = std::move(inputMethodRuns)](std::int64_t pid) {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
        return pid > 0 && maps.open(QIODevice::ReadOnly) && handsKeysOnLate(maps.readAll(), inputMethodRuns);
    }) {}

void LateKeyPacing::setAccessibility(Accessibility* accessibility) {
    m_echo.setAccessibility(accessibility);
}

bool LateKeyPacing::hasInputMethodModule(const QByteArray& maps) {
    // Qt's platform input contexts and GTK 3's input-method modules of IBus and Fcitx.
    static const std::array<QByteArray, 5> modules{
        QByteArrayLiteral("/platforminputcontexts/libibusplatforminputcontextplugin.so"),
        QByteArrayLiteral("/platforminputcontexts/libfcitx5platforminputcontextplugin.so"),
        QByteArrayLiteral("/platforminputcontexts/libfcitxplatforminputcontextplugin.so"),
        QByteArrayLiteral("/immodules/im-ibus.so"),
        QByteArrayLiteral("/immodules/im-fcitx5.so"),
    };
    return std::any_of(modules.begin(), modules.end(),
                       [&maps](const QByteArray& module) { return maps.contains(module); });
}

bool LateKeyPacing::isQtApplication(const QByteArray& maps) {
    return maps.contains(QByteArrayLiteral("/libQt6Gui.so")) ||
           maps.contains(QByteArrayLiteral("/libQt5Gui.so"));
}

bool LateKeyPacing::handsKeysOnLate(const QByteArray& maps, const std::function<bool()>& inputMethodRuns) {
    return isQtApplication(maps) || (hasInputMethodModule(maps) && inputMethodRuns && inputMethodRuns());
}

std::optional<std::int64_t> LateKeyPacing::erasedTo(const QString& text, AXRange caret) {
    const auto at = caret.location;
    if (caret.length != 0 || at <= 0 || at > text.size()) {
        return std::nullopt;
    }
    const bool pair = at >= 2 && text.at(at - 1).isLowSurrogate() && text.at(at - 2).isHighSurrogate();
    const std::int64_t before = at - (pair ? 2 : 1);
    // One code point that is a whole character: taken alike by toolkits that erase code points and
    // those that erase characters.
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(static_cast<qsizetype>(at));
    return characters.toPreviousBoundary() == before ? std::optional(before) : std::nullopt;
}

void LateKeyPacing::typingChanged(bool typing) {
    if (!typing) {
        m_decision.runEnded();
        m_lookedForPress = false;
        m_edit = KeyEdit::none;
        m_unshown = 0;
        m_unshownErase = false;
        m_erasing.reset();
        m_joining.reset();
        return;
    }
    // Here, before the input method is asked about the key: the key goes out right after its answer.
    m_decision.look(m_echo, m_paced);
    m_lookedForPress = true;
}

void LateKeyPacing::beforePress(KeyEdit edit) {
    if (!m_lookedForPress) {
        m_decision.look(m_echo, m_paced);
    }
    auto& field = m_decision.field();
    m_edit = field ? edit : KeyEdit::none;
    m_joining.reset();
    if (m_edit == KeyEdit::none) {
        return;
    }
    bool startsErasing = false;
    if (m_unshown > 0) {
        if (m_edit == KeyEdit::erases && m_erasing) {
            if (const auto to = erasedTo(m_erasing->text, AXRange{m_erasing->caretAfter, 0})) {
                m_joining = Erasing{m_erasing->text, *to};
                return;
            }
        }
        startsErasing = m_edit == KeyEdit::erases && m_unshownErase && !m_erasing;
        awaitUnshown();
        if (!field) {
            m_edit = KeyEdit::none;
            return;
        }
    }
    if (startsErasing) {
        // The second backspace of a run: the ones after it go out with it.
        m_joining = startErasing(*field);
        return;
    }
    // The edit is seen against the caret of now: keys of other kinds, a paste, moved it meanwhile.
    if (const auto caret = m_echo.caretOf(field->element)) {
        field->caret = *caret;
    }
}

std::optional<LateKeyPacing::Erasing> LateKeyPacing::startErasing(FocusedFieldEcho::Field& field) {
    const auto text = m_echo.textOf(field.element);
    const auto caret = m_echo.caretOf(field.element);
    if (caret) {
        field.caret = *caret;
    }
    if (!text || !caret) {
        return std::nullopt;
    }
    if (const auto to = erasedTo(*text, *caret)) {
        return Erasing{*text, *to};
    }
    return std::nullopt;
}

void LateKeyPacing::afterPress(bool sent) {
    m_lookedForPress = false;
    // A press withheld shows nothing to wait for.
    if (m_edit != KeyEdit::none && sent) {
        m_unshown += 1;
        m_unshownErase = m_edit == KeyEdit::erases;
        m_erasing = std::move(m_joining);
    }
    m_joining.reset();
}

void LateKeyPacing::awaitShown() {
    awaitUnshown();
}

void LateKeyPacing::awaitUnshown() {
    if (m_unshown == 0) {
        return;
    }
    auto& field = m_decision.field();
    const bool shown = !field || (m_erasing ? m_echo.awaitCaret(*field, AXRange{m_erasing->caretAfter, 0})
                                            : m_echo.awaitEcho(*field));
    m_unshown = 0;
    m_unshownErase = false;
    m_erasing.reset();
    if (!shown) {
        qWarning("The field did not show our last key within %lld ms: the run goes on unpaced",
                 static_cast<long long>(m_echo.echoWait().count()));
        field.reset();
    }
}

} // namespace quill::x11
