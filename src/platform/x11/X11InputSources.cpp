#include "platform/x11/X11InputSources.h"

#include "core/async/MainThread.h"
#include "core/async/SerialQueue.h"
#include "platform/x11/FcitxInputMethod.h"
#include "platform/x11/IBusInputMethod.h"
#include "platform/x11/X11Desktop.h"
#include "platform/x11/XkbKeymap.h"

#include <QFile>
#include <QStandardPaths>
#include <X11/XKBlib.h>
#include <utility>

namespace quill::x11 {

namespace {
// Fcitx announces no switch on its controller: ask again after this long (IBus alike).
constexpr qint64 kInputMethodCacheMs = 250;
// An answer older than this is not used: the first key after a pause waits for a fresh one (the user
// may have switched the input method meanwhile, or moved to a field where it is off).
constexpr qint64 kInputMethodPauseMs = 2000;
} // namespace

class X11InputSources::Subscription final : public Observation {
public:
    Subscription(std::weak_ptr<std::map<int, std::function<void()>>> observers, int key)
        : m_observers(std::move(observers))
        , m_key(key) {}
    ~Subscription() override {
        if (const auto observers = m_observers.lock()) {
            observers->erase(m_key);
        }
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

private:
    std::weak_ptr<std::map<int, std::function<void()>>> m_observers;
    int m_key;
};

X11InputSources::X11InputSources(X11Desktop& desktop, std::shared_ptr<const FcitxInputMethod> fcitx,
                                 std::shared_ptr<const IBusInputMethod> ibus)
    : m_desktop(desktop)
    , m_fcitx(std::move(fcitx))
    , m_ibus(std::move(ibus))
    , m_keymap(std::make_unique<XkbKeymap>(desktop.display()))
    , m_observers(std::make_shared<std::map<int, std::function<void()>>>())
    , m_inputMethodQueue(m_fcitx || m_ibus
                             ? std::make_unique<SerialQueue>(QStringLiteral("quillorane.inputMethod"))
                             : nullptr) {
    Display* display = desktop.display();
    XkbSelectEventDetails(display, XkbUseCoreKbd, XkbStateNotify, XkbGroupStateMask, XkbGroupStateMask);
    XkbSelectEvents(display, XkbUseCoreKbd, XkbNewKeyboardNotifyMask | XkbMapNotifyMask,
                    XkbNewKeyboardNotifyMask | XkbMapNotifyMask);
    m_listener = desktop.addListener([this](const XEvent& event) {
        if (m_desktop.xkbEventBase() == 0 || event.type != m_desktop.xkbEventBase()) {
            return;
        }
        const int kind = reinterpret_cast<const XkbAnyEvent&>(event).xkb_type;
        if (kind == XkbMapNotify || kind == XkbNewKeyboardNotify) {
            m_keymapStale = true;
        }
        m_layout.reset();
        if (kind == XkbStateNotify || kind == XkbNewKeyboardNotify) {
            const auto observers = *m_observers;
            for (const auto& [key, observer] : observers) {
                observer();
            }
        }
    });
    desktop.scheduleProcessing();
}

X11InputSources::~X11InputSources() {
    m_desktop.removeListener(m_listener);
}

int X11InputSources::currentGroup() const {
    XkbStateRec state{};
    if (XkbGetState(m_desktop.display(), XkbUseCoreKbd, &state) != Success) {
        return 0;
    }
    return state.group;
}

QString X11InputSources::currentGroupName() const {
    XkbDescPtr desc = XkbAllocKeyboard();
    if (desc == nullptr) {
        return {};
    }
    QString name;
    const int group = currentGroup();
    if (XkbGetNames(m_desktop.display(), XkbGroupNamesMask, desc) == Success && desc->names != nullptr &&
        desc->names->groups[group] != None) {
        char* text = XGetAtomName(m_desktop.display(), desc->names->groups[group]);
        if (text != nullptr) {
            name = QString::fromUtf8(text);
            XFree(text);
        }
    }
    XkbFreeKeyboard(desc, 0, True);
    return name;
}

namespace {

// Key names of Fcitx and XKB as people read them.
QString readableKey(QString key) {
    static const std::pair<const char*, const char*> kNames[] = {
        {"Control", "Ctrl"},
        {"space", "空格键"},
        {"Super", "Super"},
        {"Shift_L", "左 Shift"},
        {"Shift_R", "右 Shift"},
        {"Alt_L", "左 Alt"},
        {"Alt_R", "右 Alt"},
        {"Control_L", "左 Ctrl"},
        {"Control_R", "右 Ctrl"},
        {"Caps_Lock", "Caps Lock"},
        {"Zenkaku_Hankaku", "半角/全角"},
    };
    QStringList parts = key.split(QLatin1Char('+'), Qt::SkipEmptyParts);
    for (QString& part : parts) {
        for (const auto& [raw, readable] : kNames) {
            if (part == QLatin1String(raw)) {
                part = QString::fromUtf8(readable);
                break;
            }
        }
    }
    return parts.join(QLatin1Char('+'));
}

} // namespace

QString X11InputSources::fcitxTriggerKey(const QString& config) {
    bool inSection = false;
    for (const QString& raw : config.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inSection = line == QLatin1String("[Hotkey/TriggerKeys]");
            continue;
        }
        if (inSection && line.startsWith(QLatin1String("0="))) {
            return readableKey(line.mid(2).trimmed());
        }
    }
    return {};
}

QString X11InputSources::xkbSwitchKey(const QString& options) {
    static const std::pair<const char*, const char*> kToggles[] = {
        {"grp:alt_shift_toggle", "Alt+Shift"},
        {"grp:ctrl_shift_toggle", "Ctrl+Shift"},
        {"grp:caps_toggle", "Caps Lock"},
        {"grp:win_space_toggle", "Super+空格键"},
        {"grp:alt_space_toggle", "Alt+空格键"},
        {"grp:ctrl_alt_toggle", "Ctrl+Alt"},
        {"grp:shifts_toggle", "左右两个 Shift"},
        {"grp:toggle", "右 Alt"},
        {"grp:lalt_lshift_toggle", "左 Alt+左 Shift"},
        {"grp:menu_toggle", "Menu"},
        {"grp:ctrls_toggle", "左右两个 Ctrl"},
        {"grp:alts_toggle", "左右两个 Alt"},
    };
    for (const QString& option : options.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        for (const auto& [name, key] : kToggles) {
            if (option.trimmed() == QLatin1String(name)) {
                return QString::fromUtf8(key);
            }
        }
    }
    return {};
}

InputSources::EnglishSwitch X11InputSources::englishSwitch() const {
    EnglishSwitch result;
    Display* display = m_desktop.display();
    int groups = 0;
    if (XkbDescPtr desc = XkbAllocKeyboard()) {
        if (XkbGetNames(display, XkbGroupNamesMask, desc) == Success && desc->names != nullptr) {
            for (int group = 0; group < XkbNumKbdGroups && desc->names->groups[group] != None; ++group) {
                ++groups;
                if (result.englishSource.isEmpty() && m_keymap->groupTypesLatin(group)) {
                    if (char* text = XGetAtomName(display, desc->names->groups[group])) {
                        result.englishSource = QString::fromUtf8(text);
                        XFree(text);
                    }
                }
            }
        }
        XkbFreeKeyboard(desc, 0, True);
    }
    if (m_fcitx && m_fcitx->status()) {
        result.inputMethod = QStringLiteral("Fcitx 5");
        QFile config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
                     QStringLiteral("/fcitx5/config"));
        if (config.open(QIODevice::ReadOnly)) {
            result.switchKey = fcitxTriggerKey(QString::fromUtf8(config.read(64 * 1024)));
        }
        return result;
    }
    if (m_ibus && m_ibus->status()) {
        result.inputMethod = QStringLiteral("IBus");
        return result;
    }
    if (groups > 1) {
        const auto rules = m_desktop.property(m_desktop.root(), m_desktop.atom("_XKB_RULES_NAMES"),
                                              m_desktop.atom("STRING"));
        if (rules) {
            result.switchKey = xkbSwitchKey(QString::fromUtf8(rules->split('\0').value(4)));
        }
    }
    return result;
}

std::optional<InputSources::Source> X11InputSources::currentKeyboardInputSource() const {
    if (m_fcitx || m_ibus) {
        // One clock read per key.
        const qint64 age = m_inputMethodChecked ? m_inputMethodAge.elapsed() : 0;
        if (!m_inputMethodChecked || age > kInputMethodPauseMs) {
            m_inputMethodAge.start();
            m_inputMethodReads += 1;
            auto read = readInputMethodSource(m_fcitx.get(), m_ibus.get());
            if (read.answered || !m_inputMethodChecked) {
                m_inputMethodSource = std::move(read.source);
            }
            m_inputMethodChecked = true;
        } else if (age > kInputMethodCacheMs) {
            if (!m_inputMethodRefreshing && noInputMethodToAsk()) {
                // The queue would answer "nothing composes" without asking anyone: answered here, it
                // wakes neither the queue's thread nor this loop again while the user types.
                m_inputMethodAge.start();
                m_inputMethodReads += 1;
                m_inputMethodSource.reset();
            } else {
                refreshInputMethodSource();
            }
        }
    }
    if (m_inputMethodSource) {
        return m_inputMethodSource;
    }
    if (!m_layout) {
        m_layout = readLayoutSource();
    }
    return m_layout;
}

bool X11InputSources::noInputMethodToAsk() const {
    return (!m_fcitx || m_fcitx->isKnownMissing()) && (!m_ibus || m_ibus->isKnownUnreachable());
}

void X11InputSources::refreshInputMethodSource() const {
    if (m_inputMethodRefreshing) {
        return;
    }
    m_inputMethodRefreshing = true;
    m_inputMethodReads += 1;
    m_inputMethodQueue->async([this, alive = std::weak_ptr<const bool>(m_alive), read = m_inputMethodReads,
                               fcitx = m_fcitx, ibus = m_ibus] {
        auto answer = readInputMethodSource(fcitx.get(), ibus.get());
        postToMain([this, alive, read, answer = std::move(answer)] {
            if (alive.expired()) {
                return;
            }
            m_inputMethodRefreshing = false;
            if (read == m_inputMethodReads) {
                m_inputMethodAge.start();
                if (answer.answered) {
                    m_inputMethodSource = answer.source;
                }
            }
        });
    });
}

X11InputSources::InputMethodRead X11InputSources::readInputMethodSource(const FcitxInputMethod* fcitx,
                                                                        const IBusInputMethod* ibus) {
    // A slow answer under load is no answer, not "nothing composes": the gesture must not take pinyin
    // switched on for the layout.
    bool answered = true;
    if (fcitx) {
        const auto status = fcitx->status();
        if (status && status->isComposing()) {
            return {Source{QStringLiteral("fcitx5:") + status->inputMethod, Kind::inputMethod, false}};
        }
        answered = status.has_value() || !fcitx->isRunning();
    }
    if (ibus) {
        const auto engine = ibus->globalEngine();
        if (engine && IBusInputMethod::composes(*engine)) {
            return {Source{QStringLiteral("ibus:") + *engine, Kind::inputMethod, false}};
        }
        answered = answered && (engine.has_value() || !ibus->reachable());
    }
    return {std::nullopt, answered};
}

InputSources::Source X11InputSources::readLayoutSource() const {
    if (m_keymapStale) {
        m_keymap->reload();
        m_keymapStale = false;
    }
    const int group = currentGroup();
    // "evdev\0pc105\0us,de\0,nodeadkeys\0options\0"
    const auto rules =
        m_desktop.property(m_desktop.root(), m_desktop.atom("_XKB_RULES_NAMES"), m_desktop.atom("STRING"));
    QString id;
    if (rules) {
        const QList<QByteArray> fields = rules->split('\0');
        const QList<QByteArray> layouts = fields.value(2).split(',');
        const QList<QByteArray> variants = fields.value(3).split(',');
        const QByteArray layout = layouts.value(group);
        const QByteArray variant = variants.value(group);
        if (!layout.isEmpty()) {
            id = QStringLiteral("xkb:") + QString::fromUtf8(layout);
            if (!variant.isEmpty()) {
                id += QLatin1Char(':') + QString::fromUtf8(variant);
            }
        }
    }
    return Source{id, Kind::keyboardLayout, m_keymap->groupTypesLatin(group)};
}

std::unique_ptr<Observation> X11InputSources::observeSelectionChanges(std::function<void()> callback) {
    const int key = m_nextObserver++;
    m_observers->emplace(key, std::move(callback));
    return std::make_unique<Subscription>(m_observers, key);
}

} // namespace quill::x11
