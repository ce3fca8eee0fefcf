/*
 * Turns a trigger, held as a variant of a key chord or a double-tapped modifier, into labels,
 * stored JSON and a hash. Each conversion asks for the chord first; as the variant has just two
 * alternatives, the code after that test can take the modifier with std::get without a throw.
 * Labels are put together from modifier symbols and a table of key names that is built on first
 * use. Reading JSON mirrors writing it, but is more lenient about the kind and strict about the
 * key code.
 */
#include "settings/HotKeyConfig.h"

#include "core/json/JsonReader.h"

#include <QHash>
#include <functional>

namespace quill {

namespace {

// The lambda runs once, on the first call, and later calls share the finished table. Codes do not
// follow the order of the characters: 22 is "6" and 23 is "5". Names are not unique either, since
// 18 and 83 both give "1", so a label cannot be turned back into a key code.
const QHash<keys::KeyCode, QString>& keyNames() {
    static const QHash<keys::KeyCode, QString> names = [] {
        QHash<keys::KeyCode, QString> n;
        const std::pair<keys::KeyCode, const char*> table[] = {
            // Letters
            {0, "A"},
            {1, "S"},
            {2, "D"},
            {3, "F"},
            {4, "H"},
            {5, "G"},
            {6, "Z"},
            {7, "X"},
            {8, "C"},
            {9, "V"},
            {11, "B"},
            {12, "Q"},
            {13, "W"},
            {14, "E"},
            {15, "R"},
            {16, "Y"},
            {17, "T"},
            {31, "O"},
            {32, "U"},
            {34, "I"},
            {35, "P"},
            {37, "L"},
            {38, "J"},
            {40, "K"},
            {45, "N"},
            {46, "M"},
            // Digits of the main block
            {18, "1"},
            {19, "2"},
            {20, "3"},
            {21, "4"},
            {22, "6"},
            {23, "5"},
            {25, "9"},
            {26, "7"},
            {28, "8"},
            {29, "0"},
            // Punctuation
            {24, "="},
            {27, "-"},
            {30, "]"},
            {33, "["},
            {39, "'"},
            {41, ";"},
            {43, ","},
            {44, "/"},
            {47, "."},
            {42, "\\"},
            {50, "`"},
            // Editing and navigation
            {36, "↩"},
            {48, "⇥"},
            {51, "⌫"},
            {53, "⎋"},
            {117, "⌦"},
            {115, "↖"},
            {119, "↘"},
            {116, "⇞"},
            {121, "⇟"},
            {123, "←"},
            {124, "→"},
            {125, "↓"},
            {126, "↑"},
            {114, "Help"},
            // Modifier keys
            {57, "CapsLock"},
            {58, "Alt"},
            {59, "Super"},
            {60, "Shift"},
            {61, "Alt"},
            {62, "Super"},
            // Keypad
            {65, "⌨"},
            {67, "✦"},
            {69, "+"},
            {71, "⌧"},
            {78, "-"},
            {81, "="},
            {82, "0"},
            {83, "1"},
            {84, "2"},
            {85, "3"},
            {86, "4"},
            {87, "5"},
            {88, "6"},
            {89, "7"},
            {91, "8"},
            {92, "9"},
            // Function keys
            {122, "F1"},
            {120, "F2"},
            {99, "F3"},
            {118, "F4"},
            {96, "F5"},
            {97, "F6"},
            {98, "F7"},
            {100, "F8"},
            {101, "F9"},
            {109, "F10"},
            {103, "F11"},
            {111, "F12"},
            {105, "F13"},
            {107, "F14"},
            {113, "F15"},
            {106, "F16"},
            {64, "F17"},
            {79, "F18"},
            {80, "F19"},
            {90, "F20"},
        };
        for (const auto& [code, name] : table) {
            n.insert(code, QString::fromUtf8(name));
        }
        return n;
    }();
    return names;
}

// Folds one value into the seed. The shifted copies of the seed make the result depend on the
// order of the calls, and unsigned arithmetic wraps, so overflow is harmless.
void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace

std::optional<HotKeyConfig::KeyChord> HotKeyConfig::chord() const {
    if (const auto* c = std::get_if<KeyChord>(&m_value)) {
        return *c;
    }
    return std::nullopt;
}

std::optional<ModifierKey> HotKeyConfig::doubleModifierKey() const {
    if (const auto* m = std::get_if<ModifierKey>(&m_value)) {
        return *m;
    }
    return std::nullopt;
}

QString HotKeyConfig::displayName() const {
    if (const auto* c = std::get_if<KeyChord>(&m_value)) {
        return displayName(c->keyCode, c->modifiers);
    }
    return doubleTapLabel(std::get<ModifierKey>(m_value));
}

QString HotKeyConfig::selectionFallbackPrompt() const {
    if (const auto* c = std::get_if<KeyChord>(&m_value)) {
        return QStringLiteral("无法直接读取这段文字，请选中后按 ") + displayName(c->keyCode, c->modifiers);
    }
    // Names the key once through symbol(), because the sentence itself already says to double-tap;
    // doubleTapLabel() would say it twice.
    return QStringLiteral("无法直接读取这段文字，请选中后双击 ") + symbol(std::get<ModifierKey>(m_value));
}

QString HotKeyConfig::displayName(keys::KeyCode keyCode, Modifiers modifiers) {
    QString label;
    // This list, not the bit values, fixes the order of the names. Modifiers 3 with key code 40
    // match command (1) and option (2), giving "Ctrl+Alt+" and then "K". Bits outside these four
    // add nothing, so two unequal chords can share a label.
    for (const auto key :
         {ModifierKey::command, ModifierKey::option, ModifierKey::shift, ModifierKey::control}) {
        if (modifiers.contains(key)) {
            label += symbol(key) + QLatin1Char('+');
        }
    }
    return label + keyName(keyCode);
}

QString HotKeyConfig::keyName(keys::KeyCode keyCode) {
    const auto& names = keyNames();
    const auto it = names.constFind(keyCode);
    if (it != names.constEnd()) {
        return *it;
    }
    // Code 10, for example, has no entry in the table and becomes "Key(10)".
    return QStringLiteral("Key(%1)").arg(keyCode);
}

QJsonObject HotKeyConfig::toJson() const {
    if (const auto* c = std::get_if<KeyChord>(&m_value)) {
        // The raw bits are written as they are, so bits without a name survive storing and
        // loading.
        return {{QStringLiteral("kind"), QStringLiteral("keyChord")},
                {QStringLiteral("keyCode"), static_cast<qint64>(c->keyCode)},
                {QStringLiteral("modifiers"), c->modifiers.rawValue}};
    }
    return {{QStringLiteral("kind"), QStringLiteral("doubleModifier")},
            {QStringLiteral("modifier"), rawValue(std::get<ModifierKey>(m_value))}};
}

std::optional<HotKeyConfig> HotKeyConfig::fromJson(const QJsonObject& object) {
    json::ObjectReader reader(object);
    const auto kind = reader.optionalString(QStringLiteral("kind"));
    if (!reader.ok()) {
        return std::nullopt;
    }
    if (kind && *kind == QLatin1String("doubleModifier")) {
        const auto modifier = fromRawValue<ModifierKey>(reader.requiredString(QStringLiteral("modifier")));
        // Both tests are needed: ok() covers a failed read of the field, the empty optional a text
        // that is no stored name, such as "Ctrl" in place of "command".
        if (!reader.ok() || !modifier) {
            return std::nullopt;
        }
        return doubleModifier(*modifier);
    }
    // Only an absent kind falls through to the chord; any other text is refused.
    if (kind && *kind != QLatin1String("keyChord")) {
        return std::nullopt;
    }
    const auto keyCode = reader.requiredInt(QStringLiteral("keyCode"));
    const auto modifiers = reader.requiredInt(QStringLiteral("modifiers"));
    // The range is tested before the cast, so -1 and 65536 are refused instead of being cast to
    // some key code. The modifier bits have no such limit.
    if (!reader.ok() || keyCode < 0 || keyCode > 0xFFFF) {
        return std::nullopt;
    }
    return keyChord(static_cast<keys::KeyCode>(keyCode), Modifiers(modifiers));
}

std::size_t HotKeyConfig::hash() const {
    std::size_t seed = 0;
    if (const auto* c = std::get_if<KeyChord>(&m_value)) {
        // The leading 0 or 1 marks the case, so a chord and a double tap start from different
        // seeds. What follows covers the same fields that equality compares, which keeps equal
        // triggers at equal hashes.
        hashCombine(seed, 0);
        hashCombine(seed, c->keyCode);
        hashCombine(seed, std::hash<qint64>{}(c->modifiers.rawValue));
    } else {
        hashCombine(seed, 1);
        hashCombine(seed, qHash(rawValue(std::get<ModifierKey>(m_value))));
    }
    return seed;
}

} // namespace quill
