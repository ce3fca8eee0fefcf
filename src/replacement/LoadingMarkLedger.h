#pragma once

#include "replacement/SyntheticKeyEventSink.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <vector>

namespace quill {

/// Which loading characters of ours the field holds: those still counted as ours, those given up (left
/// in the field), the one whose key is on its way and the keys not yet seen to land. Knows nothing of
/// tasks or checks; the engine tells it each key it posts and what the field showed. Main thread only.
class LoadingMarkLedger {
public:
    /// What an abandoned run may have left in the field.
    struct LeftInField {
        /// A loading key posted and not yet seen in the field: the desktop may still withhold it.
        struct UnseenKey {
            PressNumber pressesBefore = 0; ///< its presses before (see PressNumbers.h)
            PressNumber press = 0;         ///< its own press; 0 while it is being posted
            QString character;             ///< the character it types or erases
            bool types = true;             ///< types `character` (else a backspace erasing it)
        };
        /// The characters in typing order, as if every key posted landed.
        QStringList characters;
        /// Oldest first.
        std::vector<UnseenKey> unseenKeys;
        [[nodiscard]] bool isEmpty() const { return characters.isEmpty() && unseenKeys.empty(); }
    };

    /// The key numbers are read from `keyEventSink`, which must outlive the ledger.
    explicit LoadingMarkLedger(const SyntheticKeyEventSink& keyEventSink);

    /// The characters still counted as ours, in typing order.
    [[nodiscard]] const QStringList& onScreen() const { return m_onScreen; }
    /// The characters given up: they stay in the field, not counted as ours.
    [[nodiscard]] const QStringList& quarantined() const { return m_quarantined; }
    [[nodiscard]] bool isEmpty() const { return m_onScreen.isEmpty(); }
    [[nodiscard]] qsizetype count() const { return m_onScreen.size(); }
    /// The characters still counted as ours, as the field shows them.
    [[nodiscard]] QString text() const { return m_onScreen.join(QString()); }

    /// The key typing `character` is about to be posted.
    void beginTyping(const QString& character);
    /// It was posted (or not).
    void endTyping() { m_typingInFlight.reset(); }
    /// A new loading starts from no tracked character.
    void clearOnScreen() { m_onScreen.clear(); }
    /// `character` was typed and counts as ours.
    void track(const QString& character) { m_onScreen.append(character); }
    /// A backspace erasing the latest character is about to be posted.
    void beginErasing();
    /// It was posted (or not).
    void endErasing() { m_erasingInFlight = false; }
    /// The latest character, taken off as erased; empty when there is none.
    [[nodiscard]] QString takeLast();
    /// A backspace the desktop withheld left `character` in the field: it counts as ours again.
    void putBack(const QString& character);

    /// The field showed the tracked characters: every key already handled by the desktop landed.
    void keysSeen();
    /// Stops counting the tracked characters as ours; they stay in the field.
    void giveUp();
    /// Counts `characters` as ours, with no key of theirs on its way.
    void takeOver(QStringList characters);
    /// Forgets every character, tracked or given up, and the unseen keys.
    void forget();
    /// `forget`, and no key counts as on its way.
    void clear();

    /// The characters typed and not erased, tracked or given up, in typing order, with the keys not yet
    /// seen to land.
    [[nodiscard]] LeftInField leftInField() const;
    /// The characters of `left` still in the field: its keys the desktop withheld taken back; nothing
    /// while one of them has yet to go out or be withheld.
    [[nodiscard]] std::optional<QStringList> landed(const LeftInField& left) const;

private:
    /// Notes a loading key about to be posted; `types`: it types `character`, else erases it.
    void noteKey(const QString& character, bool types);

    const SyntheticKeyEventSink& m_keyEventSink;
    QStringList m_onScreen;
    QStringList m_quarantined;
    /// A loading character whose key is being posted, not tracked yet.
    std::optional<QString> m_typingInFlight;
    /// A backspace that erases the last tracked character is being posted.
    bool m_erasingInFlight = false;
    /// Loading keys posted since the field last showed the tracked characters, oldest first.
    std::vector<LeftInField::UnseenKey> m_unseenKeys;
};

} // namespace quill
