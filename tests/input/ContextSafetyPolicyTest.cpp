#include "input/ContextSafetyPolicy.h"

#include <gtest/gtest.h>

using namespace quill;

namespace {

QString repeated(const QString& unit, int times) {
    return unit.repeated(times);
}

TEST(ContextSafetyPolicyTest, SensitiveApplicationsAreMatchedIgnoringCase) {
    const struct {
        std::optional<QString> id;
        bool sensitive;
    } cases[] = {
        {std::nullopt, false},
        {QStringLiteral(""), false},
        {QStringLiteral("org.keepassxc.KeePassXC"), true},
        {QStringLiteral("KeePassXC"), true},
        {QStringLiteral("org.gnome.seahorse.Application"), true},
        {QStringLiteral("org.kde.kwalletmanager5"), true},
        {QStringLiteral("com.bitwarden.desktop"), true},
        {QStringLiteral("1Password"), true},
        {QStringLiteral("pinentry-gnome3"), true},
        {QStringLiteral("ssh-askpass"), true},
        // By application id and by WM_CLASS.
        {QStringLiteral("org.gnome.World.Secrets"), true},
        {QStringLiteral("Secrets"), true},
        {QStringLiteral("keepass2"), true},
        {QStringLiteral("KeePass2"), true},
        {QStringLiteral("Enpass"), true},
        {QStringLiteral("proton-pass"), true},
        {QStringLiteral("Proton Pass"), true},
        {QStringLiteral("me.proton.Pass"), true},
        {QStringLiteral("KeeWeb"), true},
        {QStringLiteral("net.keeweb.KeeWeb"), true},
        {QStringLiteral("org.gnome.TextEditor"), false},
        {QStringLiteral("keepassxc-helper"), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContextSafetyPolicy::isSensitiveApplication(c.id), c.sensitive)
            << c.id.value_or("<none>").toStdString();
    }
}

TEST(ContextSafetyPolicyTest, CredentialHeuristic) {
    const struct {
        QString text;
        bool credential;
    } cases[] = {
        {QStringLiteral("aA1!aA1!aA1!aA1"), false},                         // 15 characters
        {QStringLiteral("aA1!").repeated(64) + QStringLiteral("a"), false}, // 257 characters
        {QStringLiteral("aA1!aA1! aA1!aA1!"), false},                       // a space
        {QStringLiteral("aA1!aA1!\naA1!aA1!"), false},                      // a line break
        {QStringLiteral("aA1!").repeated(4), true},                         // four classes, 2 bits
        {QStringLiteral("aaaaAAAA11111111"), false},                        // three classes, 1.5 bits
        {QStringLiteral("abcdefgHIJKLMNo12345"), true},                     // twenty distinct, 4.32 bits
        {QStringLiteral("0123456789abcdef0123456789abcdef"), false},        // lower-case hexadecimal
        {QString::fromUtf8("\xE4\xBD\xA0\xE5\xA5\xBD") + repeated(QStringLiteral("12"), 8), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContextSafetyPolicy::looksLikeCredential(c.text), c.credential) << c.text.toStdString();
    }
}

TEST(ContextSafetyPolicyTest, SecretForms) {
    const struct {
        QString text;
        bool secret;
    } cases[] = {
        {QStringLiteral("my key is sk-abcdefghijklmnopqrstuvwx ok"), true},
        {QStringLiteral("sk-short"), false},
        {QStringLiteral("use Authorization: Bearer abc.def-ghi_jkl please"), true},
        {QStringLiteral("token ghp_abcdefghijklmnopqrstuvwxyz0123456789 here"), true},
        {QStringLiteral("slack xoxb-1234567890-abc done"), true},
        {QStringLiteral("akiaiosfodnn7example"), true}, // any case
        {QStringLiteral("jwt eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0In0.c2lnbmF0dXJlMTIz end"), true},
        {QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nabc"), true},
        {QStringLiteral("-----BEGIN PRIVATE KEY-----"), true},
        {QStringLiteral("-----BEGIN PUBLIC KEY-----"), false},
        {QStringLiteral("A perfectly ordinary sentence about bearer bonds."), false},
        {QStringLiteral(""), false},
        {QStringLiteral("   "), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ContextSafetyPolicy::containsSecret(c.text), c.secret) << c.text.toStdString();
    }
}

TEST(ContextSafetyPolicyTest, ShouldExclude) {
    const auto keepass = std::optional(QStringLiteral("org.keepassxc.KeePassXC"));
    EXPECT_TRUE(ContextSafetyPolicy::shouldExclude(QString(), std::nullopt));
    EXPECT_TRUE(ContextSafetyPolicy::shouldExclude(QStringLiteral(" \n\t "), std::nullopt));
    EXPECT_TRUE(ContextSafetyPolicy::shouldExclude(QStringLiteral("hello"), keepass));
    EXPECT_TRUE(ContextSafetyPolicy::shouldExclude(QStringLiteral("Bearer abcdefghijklmnop"), std::nullopt));
    EXPECT_FALSE(
        ContextSafetyPolicy::shouldExclude(QStringLiteral("hello"), QStringLiteral("org.gnome.Gedit")));
}

} // namespace
