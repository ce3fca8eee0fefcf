#pragma once

#include "core/async/Clock.h"

#include <QtGlobal>

namespace quill {

class AXTargetResolver;
class AccessibilityReader;
class ClipboardContextMonitor;
class ContextEngine;
class ConversionHistory;
class EventTapService;
class Logger;
class ReplaceEngine;
class SecureInput;
class SentenceCaptureHooks;
class SentenceTranslating;
class SettingsStore;
class ToastController;
class Workspace;

/// The services the sentence command works with; all owned by the application and outliving it.
struct SentenceCommandServices {
    EventTapService& eventTap;
    AccessibilityReader& reader;
    AXTargetResolver& resolver;
    const Workspace& workspace;
    const SecureInput& secureInput;
    ReplaceEngine& engine;
    ToastController& toasts;
    ContextEngine& contextEngine;
    ClipboardContextMonitor& clipboardMonitor;
    const SettingsStore& settingsStore;
    SentenceTranslating& translator;
    ConversionHistory& history;
    SentenceCaptureHooks& capture;
    Logger& logger;
    Clock& clock;
    /// This program's process, never a target.
    qint64 ownProcessID = 0;
};

} // namespace quill
