#include "ui/apieditor/CustomAPISettingsView.h"

#include "core/async/VirtualClock.h"
#include "core/defaults/DefaultsStore.h"
#include "presets/CustomAPIEditor.h"
#include "presets/FakeKeychain.h"
#include "presets/FakeOfficialSession.h"
#include "presets/PresetStore.h"
#include "support/CapturingLogger.h"
#include "ui/apieditor/CustomAPIOutsideClickFocusReset.h"
#include "ui/apieditor/CustomAPISingleLineField.h"

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace quill {

namespace {

const QString kSecret = QStringLiteral("sk-view-secret-abcdefghijklmnop");

class NoPrompts final : public CustomAPIEditorPrompts {
public:
    LeaveChoice askToSaveChanges(const QString&, const QString&) override { return LeaveChoice::discard; }
    bool confirmRemoval(const QString&, const QString&) override { return true; }
    std::optional<QString> askForName(const QString&, const QString&) override { return std::nullopt; }
};

class CustomAPISettingsViewTest : public ::testing::Test {
protected:
    VirtualClock clock;
    test::CapturingLogger log{clock};
    DefaultsStore defaults;
    test::FakeKeychain keychain;
    test::FakeOfficialSession session{clock};
    PresetStore store{PresetStore::Dependencies{defaults, keychain, log.logger(), session, clock, {}}};
    NoPrompts prompts;
    CustomAPIEditor editor{store,
                           [](LLMConnectionSnapshot, std::stop_token) -> QCoro::Task<TranslationResult> {
                               co_return TranslationOutcome::unchanged();
                           },
                           prompts, clock};
    CustomAPISettingsView view{editor, store, clock};

    void fill(const QString& base, const QString& model) {
        editor.update([&](APIPreset& p) {
            p.baseURL = base;
            p.modelName = model;
        });
    }
};

TEST_F(CustomAPISettingsViewTest, NewDraftShowsItsPillAndMessagesOnlyOnceABaseUrlIsTyped) {
    EXPECT_TRUE(view.pillCaptions().isEmpty());
    editor.create();
    EXPECT_EQ(view.pillCaptions(), QStringList{QStringLiteral("新配置")});
    EXPECT_EQ(view.primaryCaption(), QStringLiteral("保存并使用"));
    EXPECT_EQ(view.testCaption(), QStringLiteral("测试连接"));
    EXPECT_TRUE(view.messageText().isEmpty());
    fill(QStringLiteral("http://10.0.0.2/v1"), QStringLiteral("m"));
    view.show();
    EXPECT_EQ(view.messageText(), QStringLiteral("请使用 HTTPS；本机服务可使用 HTTP"));
    fill(QString(), QStringLiteral("m"));
    EXPECT_TRUE(view.messageText().isEmpty());
}

TEST_F(CustomAPISettingsViewTest, ASavedKeyIsNeverShownInFull) {
    editor.create();
    fill(QStringLiteral("https://api.example.com/v1"), QStringLiteral("gpt-4o"));
    editor.updateKey(kSecret);
    view.setShowKey(true);
    EXPECT_EQ(view.keyFieldDisplay(), kSecret); // what the user is typing may be checked
    ASSERT_TRUE(editor.save(true));
    EXPECT_EQ(view.pillCaptions(), QStringList{QStringLiteral("gpt-4o")});
    editor.beginEditing();
    for (const bool show : {false, true}) {
        view.setShowKey(show);
        EXPECT_FALSE(view.keyFieldDisplay().contains(kSecret.mid(3, 8))) << show;
    }
    EXPECT_EQ(view.keyFieldDisplay(), CustomAPIEditor::maskedKey(kSecret));
    EXPECT_EQ(view.primaryCaption(), QStringLiteral("完成"));
}

// The watch over the whole application is there only while the page is shown: a click on empty space
// ends editing then, and does nothing while the page is hidden (another page of the window in front).
TEST(CustomAPIOutsideClickFocusResetTest, AClickOnEmptySpaceEndsEditingOnlyWhileThePageIsShown) {
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* page = new QWidget;
    auto* pageField = new QLineEdit(page);
    auto* pageBlank = new QWidget(page);
    auto* otherField = new QLineEdit;
    auto* otherBlank = new QWidget;
    layout->addWidget(page);
    layout->addWidget(otherField);
    layout->addWidget(otherBlank);
    new CustomAPIOutsideClickFocusReset(*page);
    window.show();
    QApplication::setActiveWindow(&window);
    const auto click = [](QWidget* target) {
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), QPointF(1, 1), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
    };
    struct Case {
        const char* name;
        bool pageShown;
        QLineEdit* field;
        QWidget* target;
        bool keepsFocus;
    };
    for (const Case& c : {Case{"empty space in the page", true, pageField, pageBlank, false},
                          Case{"empty space beside the page", true, otherField, otherBlank, false},
                          Case{"the field itself", true, pageField, pageField, true},
                          Case{"page hidden", false, otherField, otherBlank, true},
                          Case{"page shown again", true, pageField, pageBlank, false}}) {
        page->setVisible(c.pageShown);
        c.field->setFocus();
        ASSERT_TRUE(c.field->hasFocus()) << c.name;
        click(c.target);
        EXPECT_EQ(c.field->hasFocus(), c.keepsFocus) << c.name;
    }
}

TEST(CustomAPISingleLineFieldTest, LineBreaksAreRemovedAndTheCaretKeepsItsPlace) {
    struct Case {
        QString raw;
        int caret;
        QString text;
        int newCaret;
    };
    for (const auto& c : {Case{QStringLiteral("abc\ndef"), 7, QStringLiteral("abcdef"), 6},
                          Case{QStringLiteral("ab\r\nXY\ncd"), 7, QStringLiteral("abXYcd"), 4},
                          Case{QStringLiteral("plain"), 2, QStringLiteral("plain"), 2},
                          Case{QStringLiteral("a\u2028b"), 3, QStringLiteral("ab"), 2}}) {
        const auto [text, caret] = CustomAPISingleLineField::cleaned(c.raw, c.caret);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(caret, c.newCaret);
    }
}

} // namespace

} // namespace quill
