#pragma once

#include "diagnostics/LogLevel.h"
#include "diagnostics/Logger.h"
#include "pinyin/TranslationOutcome.h"
#include "pinyin/TranslationOutput.h"
#include "translation/TranslationResult.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>
#include <optional>

namespace quill {

class TranslationClient;

/// The last check of every command-translation answer before it reaches a flow: protected literals
/// restored exactly once, the user's letter case restored, English the user typed left alone while
/// proofreading is off, the Chinese feedback checked, and an answer that changes nothing withheld.
/// Only ok answers are examined; a rejected one has its delivery cancelled.
class CommandTranslationFinalisation {
public:
    struct Source {
        /// The text as the user typed it (literals unmasked).
        QString text;
        /// Marker → literal, as the request's source was masked.
        QMap<QString, QString> literalsByMarker;
        bool proofreadAfterTranslation = false;
        bool includeChineseTranslation = false;
    };

    struct LogLine {
        LogLevel level = LogLevel::Info;
        QString message;
        LogContext context;
    };

    /// What becomes of one ok output.
    struct Verdict {
        TranslationOutcome outcome;
        /// The output was rejected: its settlements must be cancelled.
        bool cancelDelivery = false;
        std::optional<LogLine> logLine;
    };

    /// The rules, without effects.
    [[nodiscard]] static Verdict judge(const TranslationOutput& output, const Source& source);

    /// Applies `judge` to an ok result (logging and cancelling as it says); any other result passes as it is.
    [[nodiscard]] static QCoro::Task<TranslationResult> finalise(TranslationClient& client,
                                                                 TranslationResult result, Source source);

    /// Replaces each marker, in ascending order, by its literal; none when a marker does not occur
    /// exactly once.
    [[nodiscard]] static std::optional<QString>
    restoringLiterals(QString text, const QMap<QString, QString>& literalsByMarker);
};

} // namespace quill
