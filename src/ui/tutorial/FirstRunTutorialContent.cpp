/*
 * Judges the two ways an attempt can end: whether an answer still holds untranslated pinyin, and
 * which log code fits an error. Both work on text alone, so the error codes depend on the wording
 * of the messages.
 */
#include "ui/tutorial/FirstRunTutorialContent.h"

#include <QSet>

namespace quill {

namespace {

bool isLetterOrNumber(QChar c) {
    return c.isLetterOrNumber();
}

} // namespace

bool FirstRunTutorialContent::acceptsSuccessfulOutput(const QString& output) {
    const QString trimmed = output.trimmed();
    if (trimmed.isEmpty() || trimmed == kPracticeSentence) {
        return false;
    }
    const QString lower = trimmed.toLower();
    QSet<QString> words;
    QString compact;
    QString word;
    // `word` collects one run of letters and digits, while `compact` joins all runs without their
    // separators. An answer with "qing song" gives the words "qing" and "song", which pass, but
    // its compact form contains "qingsong" and is refused.
    for (const QChar c : lower) {
        if (isLetterOrNumber(c)) {
            compact.append(c);
            word.append(c);
        } else if (!word.isEmpty()) {
            words.insert(std::exchange(word, QString()));
        }
    }
    // The last run has no separator after it to close it.
    if (!word.isEmpty()) {
        words.insert(word);
    }
    const QString geng = QStringLiteral("geng");
    const QString qingsong = QStringLiteral("qingsong");
    if (words.contains(geng) || words.contains(qingsong)) {
        return false;
    }
    return !compact.contains(geng) && !compact.contains(qingsong);
}

QString FirstRunTutorialContent::failureReason(const TranslationError& error) {
    const QString& message = error.message;
    if (message == QStringLiteral("已取消")) {
        return QStringLiteral("cancelled");
    }
    struct Rule {
        const char16_t* fragment;
        const char* reason;
    };
    static constexpr Rule kRules[] = {
        {u"超时", "timed_out"},
        {u"网络", "network"},
        {u"连接服务器", "network"},
        {u"额度", "credits_exhausted"},
        {u"可靠结果", "unreliable_output"},
        {u"识别到", "no_translatable_content"},
    };
    // The first matching rule wins, so the order matters: a message holding both 网络 and 超时 gives
    // `timed_out`, not `network`.
    for (const Rule& rule : kRules) {
        if (message.contains(QString::fromUtf16(rule.fragment))) {
            return QString::fromLatin1(rule.reason);
        }
    }
    return QStringLiteral("translation_failed");
}

} // namespace quill
