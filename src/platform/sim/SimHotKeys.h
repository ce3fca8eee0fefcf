#pragma once

#include "platform/HotKeys.h"

#include <QList>
#include <memory>

namespace quill::sim {

/// The simulated global hot keys. A physical key press whose key and modifiers match a registration goes
/// to the installed handlers instead of the focused field. Tests make installation or registration fail
/// with a status, or mark a chord as taken by another application.
class SimHotKeys final : public HotKeys {
public:
    /// Status of a chord that another application holds.
    static constexpr Status kHotKeyExistsStatus = -9878;

    struct Chord {
        keys::KeyCode keyCode = 0;
        ModifierMask modifiers = 0;
        HotKeyID id;
        friend bool operator==(const Chord&, const Chord&) = default;
    };

    SimHotKeys();
    ~SimHotKeys() override;
    SimHotKeys(const SimHotKeys&) = delete;
    SimHotKeys& operator=(const SimHotKeys&) = delete;

    [[nodiscard]] Result<std::unique_ptr<Handler>, Status>
    installHandler(std::function<void(HotKeyID)> onPressed) override;
    [[nodiscard]] Result<std::unique_ptr<Registration>, Status>
    registerHotKey(keys::KeyCode keyCode, ModifierMask modifiers, HotKeyID id) override;

    /// Offers a physical key press; true when it matched a registration (the handlers were called).
    [[nodiscard]] bool handlePress(keys::KeyCode keyCode, keys::ModifierFlags flags);

    /// Non-zero: every installation fails with this status.
    void setHandlerInstallStatus(Status status);
    /// Non-zero: every registration fails with this status.
    void setRegistrationStatus(Status status);
    /// Another application holds this chord: registering it fails with `kHotKeyExistsStatus`.
    void takeByOtherApplication(keys::KeyCode keyCode, ModifierMask modifiers);

    [[nodiscard]] QList<Chord> registrations() const;
    [[nodiscard]] int handlerCount() const;

    /// The registration mask of the command, option, control and shift bits in `flags`.
    [[nodiscard]] static ModifierMask maskFromFlags(keys::ModifierFlags flags);

private:
    struct State;
    class SimHandler;
    class SimRegistration;
    std::shared_ptr<State> m_state;
};

} // namespace quill::sim
