#include "platform/x11/LateKeyPacing.h"

#include <QFile>
#include <QString>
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

void LateKeyPacing::typingChanged(bool typing) {
    if (!typing) {
        m_decision.runEnded();
        m_lookedForPress = false;
        m_editing = false;
        m_awaited = false;
        return;
    }
    // Here, before the input method is asked about the key: the key goes out right after its answer.
    m_decision.look(m_echo, m_paced);
    m_lookedForPress = true;
}

void LateKeyPacing::beforePress(bool editsText) {
    if (!m_lookedForPress) {
        m_decision.look(m_echo, m_paced);
    }
    auto& field = m_decision.field();
    m_editing = editsText && field.has_value();
    if (m_editing) {
        // The edit is seen against the caret of now: keys of other kinds, a paste, moved it meanwhile.
        if (const auto caret = m_echo.caretOf(field->element)) {
            field->caret = *caret;
        }
    }
}

void LateKeyPacing::afterPress(bool sent) {
    m_lookedForPress = false;
    m_awaited = m_editing && sent; // a press withheld shows nothing to wait for
}

void LateKeyPacing::awaitShown() {
    if (!m_awaited) {
        return;
    }
    m_awaited = false;
    auto& field = m_decision.field();
    if (field && !m_echo.awaitEcho(*field)) {
        qWarning("The field did not show our last key within %lld ms: the run goes on unpaced",
                 static_cast<long long>(m_echo.echoWait().count()));
        field.reset();
    }
}

} // namespace quill::x11
