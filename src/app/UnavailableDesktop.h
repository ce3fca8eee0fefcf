#pragma once

#include "platform/Accessibility.h"
#include "platform/EventTap.h"
#include "platform/HotKeys.h"
#include "platform/InputSources.h"
#include "platform/KeyPoster.h"
#include "platform/Opener.h"
#include "platform/Pasteboard.h"
#include "platform/PermissionProbes.h"
#include "platform/Relauncher.h"
#include "platform/SecureInput.h"
#include "platform/Workspace.h"

namespace quill {

/// Stands in for desktop backends this build does not have: it refuses every request, grants no
/// permission and sees no application, so the shell starts, shows its tray item and waits paused instead
/// of acting on a desktop it cannot reach.
class UnavailableDesktop final : public EventTap,
                                 public KeyPoster,
                                 public HotKeys,
                                 public Workspace,
                                 public InputSources,
                                 public SecureInput,
                                 public Accessibility,
                                 public Pasteboard,
                                 public PermissionProbes,
                                 public Opener,
                                 public Relauncher {
public:
    // EventTap
    [[nodiscard]] std::unique_ptr<Port> createTap(Mask, Callback) override { return nullptr; }
    [[nodiscard]] double doubleClickInterval() const override { return 0.5; }
    // KeyPoster
    [[nodiscard]] bool post(const KeyEvent&) override { return false; }
    // HotKeys
    [[nodiscard]] Result<std::unique_ptr<Handler>, Status>
        installHandler(std::function<void(HotKeyID)>) override;
    [[nodiscard]] Result<std::unique_ptr<Registration>, Status> registerHotKey(keys::KeyCode, ModifierMask,
                                                                               HotKeyID) override;
    // Workspace
    [[nodiscard]] std::optional<RunningApplication> frontmostApplication() const override {
        return std::nullopt;
    }
    void setOnActivation(ActivationCallback) override {}
    // InputSources
    [[nodiscard]] std::optional<Source> currentKeyboardInputSource() const override { return std::nullopt; }
    // SecureInput
    [[nodiscard]] bool isSecureEventInputEnabled() const override { return false; }
    // Accessibility
    [[nodiscard]] AccessibilityElement systemWideElement() const override { return {}; }
    [[nodiscard]] AccessibilityElement applicationElement(qint64) const override { return {}; }
    [[nodiscard]] Read<AccessibilityValue> copyAttribute(const AccessibilityElement&, const QString&,
                                                         Nanoseconds) override {
        return {AXError::cannotComplete, std::nullopt};
    }
    [[nodiscard]] Read<bool> isAttributeSettable(const AccessibilityElement&, const QString&,
                                                 Nanoseconds) override {
        return {AXError::cannotComplete, std::nullopt};
    }
    [[nodiscard]] AXError setAttribute(const AccessibilityElement&, const QString&, const AccessibilityValue&,
                                       Nanoseconds) override {
        return AXError::cannotComplete;
    }
    [[nodiscard]] Read<QStringList> copyTextPieces(const AccessibilityElement&, const QList<qint64>&,
                                                   Nanoseconds) override {
        return {AXError::cannotComplete, std::nullopt};
    }
    [[nodiscard]] Read<qint64> processID(const AccessibilityElement&, Nanoseconds) override {
        return {AXError::cannotComplete, std::nullopt};
    }
    // Pasteboard
    [[nodiscard]] QString name() const override { return QStringLiteral("unavailable"); }
    [[nodiscard]] qint64 changeCount() const override { return 0; }
    qint64 clearContents() override { return 0; }
    [[nodiscard]] bool setString(const QString&) override { return false; }
    [[nodiscard]] std::optional<QString> string() const override { return std::nullopt; }
    [[nodiscard]] bool isConcealed() const override { return false; }
    [[nodiscard]] ClipboardSnapshot save() const override { return {}; }
    [[nodiscard]] bool restore(const ClipboardSnapshot&) override { return false; }
    // PermissionProbes
    [[nodiscard]] bool accessibilityTrusted(bool) override { return false; }
    [[nodiscard]] bool activeEventTapAvailable() override { return false; }
    // Opener
    [[nodiscard]] bool openUrl(const QUrl&) override { return false; }
    [[nodiscard]] bool revealFile(const QString&) override { return false; }
    [[nodiscard]] bool openAccessibilitySettings() override { return false; }
    // Relauncher
    [[nodiscard]] bool relaunch() override { return false; }

    /// The status every hot-key call fails with.
    static constexpr Status kUnavailableStatus = -9878;
};

} // namespace quill
