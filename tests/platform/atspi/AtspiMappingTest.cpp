/*
 * Pins down the translations between AT-SPI's numbers and names and the editor's own: text
 * offsets, roles with their states, and attribute names. The tests call static or free functions
 * and keep no state between them. The offset tests share one string whose two lengths differ, 7
 * code points against 8 UTF-16 units, so counting in the wrong unit gives a wrong number.
 */
#include "platform/AXAttribute.h"
#include "platform/atspi/AtspiAttribute.h"
#include "platform/atspi/AtspiRoles.h"
#include "platform/atspi/TextOffsets.h"

#include <gtest/gtest.h>

namespace quill::atspi {
namespace {

using Units = TextOffsets::Units;

// 中 文 😀 space e U+0301 x: the emoji is two UTF-16 units but one code point.
const QString kMixed = QStringLiteral("中文\U0001F600 e\u0301x");

TEST(TextOffsetsTest, TellsTheToolkitsUnitsApartByTheCharacterCount) {
    EXPECT_EQ(TextOffsets::unitsOf(kMixed, 8), Units::utf16);      // Qt
    EXPECT_EQ(TextOffsets::unitsOf(kMixed, 7), Units::codePoints); // GTK
    // Without a surrogate pair both counts are 3, so the count decides nothing. The tie goes to
    // utf16, and either unit would give the same offsets here.
    EXPECT_EQ(TextOffsets::unitsOf(QStringLiteral("abc"), 3), Units::utf16);
    EXPECT_EQ(TextOffsets::codePointCount(kMixed), 7);
}

TEST(TextOffsetsTest, ConvertsCodePointOffsetsBothWays) {
    struct Case {
        qint64 codePoints;
        qint64 utf16;
    };
    // Offset 3 lies just past the emoji: one unit each for the two characters before it and two
    // for the emoji make 4. An offset past the end stops at the end, so 99 gives 8, and 8 comes
    // back as 7, hence the std::min below.
    for (const auto& c :
         {Case{0, 0}, Case{2, 2}, Case{3, 4}, Case{4, 5}, Case{6, 7}, Case{7, 8}, Case{99, 8}}) {
        EXPECT_EQ(TextOffsets::toUTF16(kMixed, c.codePoints, Units::codePoints), c.utf16) << c.codePoints;
        EXPECT_EQ(TextOffsets::fromUTF16(kMixed, c.utf16, Units::codePoints),
                  std::min<qint64>(c.codePoints, 7))
            << c.utf16;
    }
    // Inside the surrogate pair rounds down to the emoji's start.
    EXPECT_EQ(TextOffsets::fromUTF16(kMixed, 3, Units::codePoints), 2);
    EXPECT_EQ(TextOffsets::toUTF16(kMixed, 5, Units::utf16), 5);
    // A negative offset is raised to 0 even when the units already agree and nothing needs
    // converting.
    EXPECT_EQ(TextOffsets::toUTF16(kMixed, -1, Units::utf16), 0);
}

TEST(AtspiRolesTest, MapsRolesAndStatesOntoOurVocabulary) {
    // States arrive as two 32-bit words, and a state numbered below 32 is that bit of the first
    // word.
    const QList<uint> singleLine{1U << AtspiRoles::singleLine, 0};
    const QList<uint> multiLine{1U << AtspiRoles::multiLine, 0};
    const QList<uint> editable{1U << AtspiRoles::editable, 0};
    struct Case {
        quint32 role;
        QList<uint> states;
        QString axRole;
        std::optional<QString> subrole;
    };
    // The role alone does not decide. An entry or text becomes a field or an area by its multiLine
    // bit, and a paragraph is static text until it is editable.
    const Case cases[] = {
        {AtspiRoles::passwordText, singleLine, ax::kRoleTextField, ax::kRoleSecureTextField},
        {AtspiRoles::entry, singleLine, ax::kRoleTextField, std::nullopt},
        {AtspiRoles::entry, multiLine, ax::kRoleTextArea, std::nullopt},
        {AtspiRoles::text, multiLine, ax::kRoleTextArea, ax::kSubroleStandardTextArea},
        {AtspiRoles::text, singleLine, ax::kRoleTextField, std::nullopt},
        {AtspiRoles::paragraph, editable, ax::kRoleTextArea, std::nullopt},
        {AtspiRoles::paragraph, {}, ax::kRoleStaticText, std::nullopt},
        {AtspiRoles::documentWeb, {}, ax::kRoleWebArea, std::nullopt},
        {AtspiRoles::frame, {}, ax::kRoleWindow, std::nullopt},
        {AtspiRoles::application, {}, ax::kRoleApplication, std::nullopt},
        {AtspiRoles::comboBox, {}, ax::kRoleComboBox, std::nullopt},
        {AtspiRoles::terminal, {}, ax::kRoleTerminal, std::nullopt},
        {AtspiRoles::drawingArea, {}, ax::kRoleCanvas, std::nullopt},
        {AtspiRoles::canvas, {}, ax::kRoleCanvas, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(AtspiRoles::axRole(c.role, c.states), c.axRole) << c.role;
        EXPECT_EQ(AtspiRoles::axSubrole(c.role, c.states), c.subrole) << c.role;
    }
    EXPECT_TRUE(AtspiRoles::has(singleLine, AtspiRoles::singleLine));
    // An empty state list means the state is not set.
    EXPECT_FALSE(AtspiRoles::has({}, AtspiRoles::focused));
}

TEST(AtspiAttributeTest, BothApplicationSwitchesMeanTheScreenReaderFlag) {
    EXPECT_EQ(attributeForName(ax::kManualAccessibility), AtspiAttribute::screenReader);
    EXPECT_EQ(attributeForName(ax::kEnhancedUserInterface), AtspiAttribute::screenReader);
    EXPECT_EQ(attributeForName(ax::kSelectedTextRange), AtspiAttribute::selectedTextRange);
    EXPECT_EQ(attributeForName(QStringLiteral("AXNoSuchThing")), std::nullopt);
}

} // namespace
} // namespace quill::atspi
