/*
 * Turns the detected input-switch details into Chinese copy and breaks long copy into evenly
 * filled lines. The wording functions share no state: each looks at which fields are empty and
 * picks a sentence that needs no missing name. Line breaking is separate: balancedWidth tries
 * widths through lines(), and balancedLines lays the text out once more at the width chosen.
 */
#include "ui/tutorial/InputSwitchCopy.h"

#include <QTextLayout>
#include <QTextOption>

namespace quill::input_switch_copy {

QString gateTitle(const InputSources::EnglishSwitch& guide) {
    return guide.englishSource.isEmpty() ? QStringLiteral("先切换到英文输入")
                                         : QStringLiteral("先切换到 %1（英文输入）").arg(guide.englishSource);
}

// The cases run from most to least known, so the single-field branches are reached only when the
// other field is empty. Joined in order, the parts form one bracketed sentence; the flag marks the
// inserted names as bold.
QList<HintPart> gateHint(const InputSources::EnglishSwitch& guide) {
    if (!guide.inputMethod.isEmpty() && !guide.switchKey.isEmpty()) {
        return {{QStringLiteral("（在 "), false},
                {guide.inputMethod, true},
                {QStringLiteral(" 中按 "), false},
                {guide.switchKey, true},
                {QStringLiteral(" 尝试切换）"), false}};
    }
    if (!guide.inputMethod.isEmpty()) {
        return {{QStringLiteral("（用 "), false},
                {guide.inputMethod, true},
                {QStringLiteral(" 的中英文切换键尝试切换）"), false}};
    }
    if (!guide.switchKey.isEmpty()) {
        return {{QStringLiteral("（按 "), false},
                {guide.switchKey, true},
                {QStringLiteral(" 切换键盘布局）"), false}};
    }
    return {{QStringLiteral("（用输入法或键盘布局的切换键尝试切换）"), false}};
}

QString latinLayoutName(const InputSources::EnglishSwitch& guide) {
    return guide.englishSource.isEmpty() ? QStringLiteral("英文") : guide.englishSource;
}

QString sourceKeyLabel(const std::optional<InputSources::Source>& source) {
    if (source && source->kind == InputSources::Kind::keyboardLayout &&
        source->id.startsWith(QLatin1String("xkb:"))) {
        // Section 1 is the text between the first and second colon, so "xkb:us:intl" gives "US".
        // An empty section falls through to the default cap.
        const QString layout = source->id.section(QLatin1Char(':'), 1, 1);
        if (!layout.isEmpty()) {
            return layout.toUpper();
        }
    }
    return QStringLiteral("中");
}

QString dashboardPrompt(const InputSources::EnglishSwitch& guide) {
    return guide.englishSource.isEmpty() ? QStringLiteral("请先切换到英文输入，再双击")
                                         : QStringLiteral("请先切换到 %1，再双击").arg(guide.englishSource);
}

namespace {

QStringList lines(const QString& text, const QFont& font, double width) {
    QTextLayout layout(text, font);
    QTextOption option(Qt::AlignHCenter);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList result;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A line's length is settled by its width, so this must come before textLength() and
        // before the next createLine(). Trimming keeps spaces at a break out of the character
        // count that balancedWidth compares.
        line.setLineWidth(width);
        result.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return result;
}

} // namespace

// Narrows in steps of 4 while the last line is too short, down to about 60% of the width: from 200
// the last width tried is 120. A step that would add a line ends the search, and since the last
// line is then still short, the full width is returned. One-line text keeps the full width.
double balancedWidth(const QString& text, const QFont& font, double width, int minimumLastLine) {
    double current = width;
    QStringList broken = lines(text, font, current);
    // Narrower lines hand characters down to the last one.
    while (broken.size() > 1 && broken.last().size() < minimumLastLine && current > width * 0.6) {
        current -= 4.0;
        const QStringList narrower = lines(text, font, current);
        if (narrower.size() > broken.size()) {
            break;
        }
        broken = narrower;
    }
    return broken.size() > 1 && broken.last().size() < minimumLastLine ? width : current;
}

QStringList balancedLines(const QString& text, const QFont& font, double width, int minimumLastLine) {
    return lines(text, font, balancedWidth(text, font, width, minimumLastLine));
}

} // namespace quill::input_switch_copy
