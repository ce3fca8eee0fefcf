#pragma once

#include <QStringList>
#include <variant>

namespace quill {

/// Which rules a model reply must meet, chosen by the request it answers.
class IntentBridgePolicy {
public:
    /// A command translation sent with the client's own prompts.
    struct CommandTranslation {
        bool requiresChineseTranslation = false;
        /// The request carried pinyin evidence: an "uncertain" abstain then means ambiguous pinyin.
        bool abstainHasPinyinEvidence = false;
    };
    /// A realtime word translation; `candidates` are those its prompt numbered.
    struct Realtime {
        QStringList candidates;
    };
    /// The one-call open pinyin intent request; `candidates` are the request's numbered candidates.
    struct OpenPinyinIntent {
        QStringList candidates;
        bool requiresChineseTranslation = false;
    };

    enum class Kind { commandTranslation, realtime, openPinyinIntent };

    [[nodiscard]] static IntentBridgePolicy commandTranslation(bool requiresChineseTranslation,
                                                               bool abstainHasPinyinEvidence) {
        return IntentBridgePolicy(CommandTranslation{requiresChineseTranslation, abstainHasPinyinEvidence});
    }
    [[nodiscard]] static IntentBridgePolicy realtime(QStringList candidates) {
        return IntentBridgePolicy(Realtime{std::move(candidates)});
    }
    [[nodiscard]] static IntentBridgePolicy openPinyinIntent(QStringList candidates,
                                                             bool requiresChineseTranslation) {
        return IntentBridgePolicy(OpenPinyinIntent{std::move(candidates), requiresChineseTranslation});
    }

    [[nodiscard]] Kind kind() const { return static_cast<Kind>(m_value.index()); }
    /// The numbered candidates of the realtime and open-intent policies; empty for command translation.
    [[nodiscard]] QStringList candidates() const {
        if (const auto* realtime = std::get_if<Realtime>(&m_value))
            return realtime->candidates;
        if (const auto* open = std::get_if<OpenPinyinIntent>(&m_value))
            return open->candidates;
        return {};
    }
    /// Whether an ok reply must carry a Chinese translation (never under the realtime policy).
    [[nodiscard]] bool requiresChineseTranslation() const {
        if (const auto* command = std::get_if<CommandTranslation>(&m_value))
            return command->requiresChineseTranslation;
        if (const auto* open = std::get_if<OpenPinyinIntent>(&m_value))
            return open->requiresChineseTranslation;
        return false;
    }
    /// Only command translation carries this flag; false otherwise.
    [[nodiscard]] bool abstainHasPinyinEvidence() const {
        const auto* command = std::get_if<CommandTranslation>(&m_value);
        return command && command->abstainHasPinyinEvidence;
    }

private:
    using Value = std::variant<CommandTranslation, Realtime, OpenPinyinIntent>;
    explicit IntentBridgePolicy(Value value)
        : m_value(std::move(value)) {}

    Value m_value;
};

} // namespace quill
