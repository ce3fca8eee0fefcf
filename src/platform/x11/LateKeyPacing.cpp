#include "platform/x11/LateKeyPacing.h"

#include <QFile>
#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <array>
#include <utility>

namespace quill::x11 {

namespace {
constexpr std::chrono::milliseconds kPollInterval{2};

[[nodiscard]] QByteArray mapsOf(std::int64_t pid) {
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    return pid > 0 && maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
}
} // namespace

LateKeyPacing::LateKeyPacing(Timing timing, PacedProcess paced, PacedProcess together)
    : m_echo(timing, kPollInterval)
    , m_paced(std::move(paced))
    , m_together(std::move(together)) {}

LateKeyPacing::LateKeyPacing(std::function<bool()> inputMethodRuns, Timing timing)
    : LateKeyPacing(
          timing,
          [inputMethodRuns = std::move(inputMethodRuns)](std::int64_t pid) {
              return handsKeysOnLate(mapsOf(pid), inputMethodRuns);
          },
          [](std::int64_t pid) { return isQtApplication(mapsOf(pid)); }) {}

void LateKeyPacing::setAccessibility(Accessibility* accessibility) {
    m_echo.setAccessibility(accessibility);
}

void LateKeyPacing::setFocusedProcess(FocusedProcess focusedProcess) {
    m_echo.setFocusedProcess(std::move(focusedProcess));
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
        m_landing = KeyLanding::harmless;
        m_awaited = 0;
        m_awaitingOnlyErases = true;
        return;
    }
    // Here, before the input method is asked about the key: the key goes out right after its answer.
    (void)m_decision.look(m_echo, m_paced);
    m_lookedForPress = true;
}

void LateKeyPacing::beforePress(KeyLanding landing) {
    if (!m_lookedForPress) {
        (void)m_decision.look(m_echo, m_paced);
    }
    if (landing != KeyLanding::harmless && m_awaited == 0) {
        m_decision.readCaret(m_echo, m_paced); // the edit is seen against the caret of now
    }
    m_landing = m_decision.field() ? landing : KeyLanding::harmless;
}

void LateKeyPacing::afterPress(bool sent) {
    m_lookedForPress = false;
    if (sent) {
        m_decision.keySent();
    }
    if (m_landing != KeyLanding::harmless && sent) { // a press withheld shows nothing to wait for
        m_awaited += 1;
        m_awaitingOnlyErases = m_awaitingOnlyErases && m_landing == KeyLanding::erases;
    }
}

bool LateKeyPacing::takesBackspacesTogether() {
    const auto& field = m_decision.field();
    if (!field) {
        return true;
    }
    if (!m_togetherAsked || m_togetherAsked->first != field->pid) {
        m_togetherAsked = std::pair{field->pid, m_together && m_together(field->pid)};
    }
    return m_togetherAsked->second;
}

void LateKeyPacing::awaitShown(bool userPressed) {
    const int awaited = std::exchange(m_awaited, 0);
    const bool onlyErases = std::exchange(m_awaitingOnlyErases, true);
    auto& field = m_decision.field();
    if (awaited == 0 || !field) {
        return;
    }
    bool shown = false;
    if (awaited == 1 || !onlyErases || userPressed) {
        shown = m_echo.awaitEcho(*field);
    } else {
        // The first backspace takes a selection, each further one the character before the caret (none
        // at the field's start).
        const AXRange before = field->caret;
        const std::int64_t erased = before.length > 0 ? awaited - 1 : awaited;
        const std::int64_t last = std::max<std::int64_t>(0, before.location - erased);
        shown = m_echo.awaitCaret(
            *field, [last](const AXRange& caret) { return caret.length == 0 && caret.location <= last; });
    }
    if (!shown) {
        qWarning("The field did not show our last key within %lld ms: the run goes on unpaced",
                 static_cast<long long>(m_echo.echoWait().count()));
        m_decision.gaveUp();
    }
}

} // namespace quill::x11
