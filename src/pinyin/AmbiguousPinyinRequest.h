#pragma once

#include "pinyin/AmbiguousPinyinSpan.h"
#include "pinyin/FullPinyinDecoder.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace quill {

/// The JSON description of the ambiguous spans that the language-model client gives the model.
/// Encoded only. Top-level keys are camel case, span and evidence keys snake case.
struct AmbiguousPinyinRequest {
    /// How strong a span's candidates are, from the full-pinyin analysis of its syllables.
    struct CandidateEvidence {
        QString decoderSource; ///< a `FullPinyinDecoder::CandidateSource` raw value
        qint64 wordCoveredSyllables = 0;
        qint64 syllableCount = 0;
        QStringList exactPhraseCandidates; ///< the candidates when they came from an exact phrase

        [[nodiscard]] static CandidateEvidence
        fromAnalysis(const FullPinyinDecoder::CandidateAnalysis& analysis);
        /// "decoder_source", "word_covered_syllables", "syllable_count", "exact_phrase_candidates".
        [[nodiscard]] QJsonObject toJson() const;
    };

    struct Span {
        QString source;
        QString syllabified;
        QStringList candidates;
        CandidateEvidence candidateEvidence;

        /// "source", "syllabified", "candidates", "candidate_evidence".
        [[nodiscard]] QJsonObject toJson() const;
    };

    QString input;
    QList<Span> spans; ///< one per ambiguous span, in route order
    bool proofread = false;
    bool includeChineseTranslation = false;
    std::optional<QString> referenceContext;
    std::optional<QString> englishExpressionPreference;

    /// "input", "spans", "proofread", "includeChineseTranslation", and "referenceContext" and
    /// "englishExpressionPreference" only when present.
    [[nodiscard]] QJsonObject toJson() const;
    /// Compact UTF-8 with sorted keys and "/" unescaped, as the user message carries it; "{}" when the
    /// value cannot be written (for instance a lone surrogate).
    [[nodiscard]] QByteArray serialized() const;
};

} // namespace quill
