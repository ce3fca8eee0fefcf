#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>
#include <optional>

namespace quill::atspi {

/// AT-SPI roles and states (values of atspi-constants.h) and their names in our vocabulary.
class AtspiRoles {
public:
    enum Role : quint32 {
        canvas = 6,
        comboBox = 11,
        dialog = 16,
        drawingArea = 18,
        filler = 20,
        frame = 23,
        label = 29,
        panel = 39,
        passwordText = 40,
        spinButton = 52,
        terminal = 60,
        text = 61,
        window = 69,
        paragraph = 73,
        application = 75,
        editbar = 77,
        entry = 79,
        documentFrame = 82,
        section = 85,
        documentText = 94,
        documentWeb = 95,
        staticText = 116,
    };
    enum State : int {
        active = 1,
        defunct = 6,
        editable = 7,
        focused = 12,
        multiLine = 17,
        showing = 25,
        singleLine = 26,
        managesDescendants = 31,
    };

    /// The state set as AT-SPI sends it: two 32-bit words.
    [[nodiscard]] static bool has(const QList<uint>& states, State state);
    /// The role name; password fields are text fields (their subrole says secure).
    [[nodiscard]] static QString axRole(quint32 role, const QList<uint>& states);
    [[nodiscard]] static std::optional<QString> axSubrole(quint32 role, const QList<uint>& states);
};

} // namespace quill::atspi
