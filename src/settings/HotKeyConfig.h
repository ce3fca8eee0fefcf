#pragma once

#include "platform/KeyCodes.h"
#include "settings/ModifierKey.h"

#include <QJsonObject>
#include <QString>
#include <cstddef>
#include <initializer_list>
#include <optional>
#include <variant>

namespace quill {

/// The trigger of the selection translation: a key chord (registered as a global hot key) or a double
/// tap of one modifier key. Key codes and modifier bits keep the original desktop's vocabulary
/// (platform/KeyCodes.h); backends translate.
class HotKeyConfig {
public:
    /// Option set over a signed 64-bit raw value: command 1, option 2, control 4, shift 8. Other bits are
    /// carried unchanged.
    struct Modifiers {
        qint64 rawValue;

        static constexpr qint64 kCommand = 1;
        static constexpr qint64 kOption = 2;
        static constexpr qint64 kControl = 4;
        static constexpr qint64 kShift = 8;

        constexpr Modifiers()
            : rawValue(0) {}
        constexpr explicit Modifiers(qint64 raw)
            : rawValue(raw) {}
        constexpr Modifiers(std::initializer_list<ModifierKey> keys)
            : rawValue(0) {
            for (const auto key : keys) {
                rawValue |= bit(key);
            }
        }
        [[nodiscard]] static constexpr qint64 bit(ModifierKey key) {
            switch (key) {
            case ModifierKey::command:
                return kCommand;
            case ModifierKey::option:
                return kOption;
            case ModifierKey::control:
                return kControl;
            case ModifierKey::shift:
                return kShift;
            }
            return 0;
        }

        [[nodiscard]] constexpr bool contains(Modifiers other) const {
            return (rawValue & other.rawValue) == other.rawValue;
        }
        [[nodiscard]] constexpr bool contains(ModifierKey key) const { return contains(Modifiers{key}); }
        [[nodiscard]] constexpr bool isEmpty() const { return rawValue == 0; }
        [[nodiscard]] constexpr bool isSubset(Modifiers of) const { return of.contains(*this); }
        [[nodiscard]] constexpr bool isSuperset(Modifiers of) const { return contains(of); }
        [[nodiscard]] constexpr bool isDisjoint(Modifiers with) const {
            return (rawValue & with.rawValue) == 0;
        }
        constexpr void insert(Modifiers m) { rawValue |= m.rawValue; }
        constexpr void remove(Modifiers m) { rawValue &= ~m.rawValue; }

        friend constexpr Modifiers operator|(Modifiers a, Modifiers b) {
            return Modifiers(a.rawValue | b.rawValue);
        }
        friend constexpr Modifiers operator&(Modifiers a, Modifiers b) {
            return Modifiers(a.rawValue & b.rawValue);
        }
        friend constexpr Modifiers operator^(Modifiers a, Modifiers b) {
            return Modifiers(a.rawValue ^ b.rawValue);
        }
        friend constexpr bool operator==(Modifiers, Modifiers) = default;
    };

    struct KeyChord {
        keys::KeyCode keyCode;
        Modifiers modifiers;
        friend constexpr bool operator==(const KeyChord&, const KeyChord&) = default;
    };

    /// The default trigger: a double tap of command.
    HotKeyConfig()
        : m_value(ModifierKey::command) {}

    [[nodiscard]] static HotKeyConfig keyChord(keys::KeyCode keyCode, Modifiers modifiers) {
        return HotKeyConfig(KeyChord{keyCode, modifiers});
    }
    [[nodiscard]] static HotKeyConfig doubleModifier(ModifierKey key) { return HotKeyConfig(key); }

    [[nodiscard]] bool isKeyChord() const { return std::holds_alternative<KeyChord>(m_value); }
    [[nodiscard]] bool isDoubleModifier() const { return std::holds_alternative<ModifierKey>(m_value); }
    /// The chord's key and modifiers; nothing for a double tap.
    [[nodiscard]] std::optional<KeyChord> chord() const;
    /// The double-tapped modifier; nothing for a chord.
    [[nodiscard]] std::optional<ModifierKey> doubleModifierKey() const;

    /// The label: a chord's modifier names in the order Ctrl, Alt, Shift, Super, then the key name, joined
    /// by "+" (e.g. "Ctrl+Alt+K"); a double tap's name twice (e.g. "Ctrl Ctrl").
    [[nodiscard]] QString displayName() const;
    /// The toast text asking the user to select the text and use this trigger.
    [[nodiscard]] QString selectionFallbackPrompt() const;

    /// The label of a chord (see `displayName()`).
    [[nodiscard]] static QString displayName(keys::KeyCode keyCode, Modifiers modifiers);
    /// The name of a key code, or "Key(<code>)" for a key without a name.
    [[nodiscard]] static QString keyName(keys::KeyCode keyCode);

    /// {"kind":"keyChord","keyCode":n,"modifiers":bits} or {"kind":"doubleModifier","modifier":"command"}.
    [[nodiscard]] QJsonObject toJson() const;
    /// Decodes the stored form; an absent "kind" means a chord. Nothing on any error.
    [[nodiscard]] static std::optional<HotKeyConfig> fromJson(const QJsonObject& object);

    friend bool operator==(const HotKeyConfig&, const HotKeyConfig&) = default;

    /// Hash over the case, then the key code and modifier bits or the modifier's raw text.
    [[nodiscard]] std::size_t hash() const;

private:
    explicit HotKeyConfig(std::variant<KeyChord, ModifierKey> value)
        : m_value(value) {}

    std::variant<KeyChord, ModifierKey> m_value;
};

} // namespace quill

template <> struct std::hash<quill::HotKeyConfig> {
    std::size_t operator()(const quill::HotKeyConfig& config) const noexcept { return config.hash(); }
};
