#pragma once

#include <QString>
#include <optional>

namespace quill {

/// The modal questions of the custom-API editor, answered by the user before the call returns. The
/// editor owns every text; an implementation only shows them.
class CustomAPIEditorPrompts {
public:
    /// The answers to the unsaved-changes question, in the order of its buttons.
    enum class LeaveChoice { save, discard, stay };

    virtual ~CustomAPIEditorPrompts() = default;

    /// Buttons "保存", "放弃修改", "取消"; closing the question counts as `stay`.
    [[nodiscard]] virtual LeaveChoice askToSaveChanges(const QString& message,
                                                       const QString& informative) = 0;
    /// Buttons "删除" and "取消"; true only for "删除".
    [[nodiscard]] virtual bool confirmRemoval(const QString& message, const QString& informative) = 0;
    /// A one-line field holding `current`, buttons "确定" and "取消"; the field's text on "确定".
    [[nodiscard]] virtual std::optional<QString> askForName(const QString& message,
                                                            const QString& current) = 0;
};

} // namespace quill
