/*
 * Keeps a line edit, its stored value and its counter in step. Typing and Escape both go through
 * `edited`, which commits the text and shows the answer, while `setText` brings a stored value in
 * without committing it. Neither path relies on signals for the counter, so each refreshes it by
 * hand.
 */
#include "ui/preferences/InlineFeedbackField.h"

#include "core/text/Text.h"
#include "settings/InlineFeedbackCustomization.h"
#include "ui/kit/EscapeTakesBackEdit.h"
#include "ui/kit/Fonts.h"
#include "ui/kit/SystemColors.h"
#include "ui/kit/Theme.h"
#include "ui/preferences/PreferencesMetrics.h"
#include "ui/preferences/ThemedText.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QSignalBlocker>

namespace quill {

namespace m = preferences_metrics;

InlineFeedbackField::InlineFeedbackField(const QString& label, const QString& placeholder,
                                         std::function<QString(const QString&)> commit, QWidget* parent)
    : QWidget(parent)
    , m_edit(new QLineEdit(this))
    , m_counter(new ThemedText(QString(), fonts::monospaced(m::kFeedbackCounterSize),
                               system_colors::kTertiaryLabel))
    , m_commit(std::move(commit))
    // Each keystroke was stored: taking the edit back stores the earlier text again.
    , m_escape(new EscapeTakesBackEdit(*m_edit, [this](const QString& earlier) { edited(earlier); })) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(m::kFeedbackFieldSpacing);
    row->addWidget(
        new ThemedText(label, fonts::brand(m::kFeedbackLabelSize), system_colors::kSecondaryLabel));
    m_edit->setFrame(false);
    m_edit->setPlaceholderText(placeholder);
    m_edit->setFont(fonts::brand(m::kFeedbackTextSize));
    m_edit->setAttribute(Qt::WA_MacShowFocusRect, false);
    m_edit->setStyleSheet(QStringLiteral("QLineEdit { background: transparent; }"));
    m_edit->setAccessibleName(label);
    row->addWidget(m_edit, 1);
    row->addWidget(m_counter);
    // QLineEdit emits `textEdited` for the user's edits only, so a programmatic `setText` cannot
    // cause a commit.
    connect(m_edit, &QLineEdit::textEdited, this, &InlineFeedbackField::edited);
    updateCounter();
}

void InlineFeedbackField::setText(const QString& text) {
    // With the focus in the field the baseline stays: if it held "ab" and the stored "abc" comes
    // back here during typing, Escape still returns to "ab".
    if (!m_edit->hasFocus()) {
        m_escape->setBaseline(text); // what the field holds when it next takes the focus
    }
    // QLineEdit's `setText` moves the cursor to the end and clears the undo history, so equal text
    // is left alone.
    if (m_edit->text() == text) {
        return;
    }
    const QSignalBlocker blocker(m_edit);
    m_edit->setText(text);
    updateCounter();
}

QString InlineFeedbackField::text() const {
    return m_edit->text();
}

QString InlineFeedbackField::counterText() const {
    // Counts graphemes, not `QString::size`, which counts UTF-16 units.
    return QStringLiteral("%1/%2")
        .arg(text::graphemeCount(m_edit->text()))
        .arg(InlineFeedbackCustomization::kMaximumCharacters);
}

void InlineFeedbackField::edited(const QString& typed) {
    // Without a commit function the typed text stands. If commit answers "ab" for "ab ", the field
    // is rewritten to "ab".
    const QString clean = m_commit ? m_commit(typed) : typed;
    if (clean != typed) {
        const QSignalBlocker blocker(m_edit);
        m_edit->setText(clean);
    }
    updateCounter();
}

void InlineFeedbackField::updateCounter() {
    m_counter->setText(counterText());
}

} // namespace quill
