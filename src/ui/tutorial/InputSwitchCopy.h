#pragma once

#include "platform/InputSources.h"

#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

/// What the tutorial gate and the dashboard say about reaching English, worded for this desktop: the
/// English layout by its own name and the switch key as the input method or XKB has it; a plain
/// sentence where neither can be read.
namespace quill::input_switch_copy {

struct HintPart {
    QString text;
    bool bold = false;
};

/// The gate's title: "先切换到 English (US)（英文输入）", or "先切换到英文输入".
[[nodiscard]] QString gateTitle(const InputSources::EnglishSwitch& guide);
/// The gate's hint in brackets, the names in bold.
[[nodiscard]] QList<HintPart> gateHint(const InputSources::EnglishSwitch& guide);
/// The English layout's own name for the tutorial's badge and key cap ("English (US)"), or "英文".
[[nodiscard]] QString latinLayoutName(const InputSources::EnglishSwitch& guide);
/// The key cap for the source the user switches from: a keyboard layout by its code ("RU" for "xkb:ru"),
/// an input method, or a source that cannot be read, as "中".
[[nodiscard]] QString sourceKeyLabel(const std::optional<InputSources::Source>& source);
/// The dashboard's line before the keycap: "请先切换到 English (US)，再双击".
[[nodiscard]] QString dashboardPrompt(const InputSources::EnglishSwitch& guide);

/// `text` broken into lines no wider than `width` in `font`, with no short last line left alone: the
/// width narrows until the last line has at least `minimumLastLine` characters (or one line remains).
[[nodiscard]] QStringList balancedLines(const QString& text, const QFont& font, double width,
                                        int minimumLastLine = 4);
/// The width that `balancedLines` settles on.
[[nodiscard]] double balancedWidth(const QString& text, const QFont& font, double width,
                                   int minimumLastLine = 4);

} // namespace quill::input_switch_copy
