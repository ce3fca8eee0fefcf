#pragma once

#include "LoadAverage.h"
#include "platform/AXAttribute.h"
#include "platform/Accessibility.h"
#include "platform/KeyCodes.h"
#include "platform/x11/X11KeyPoster.h"
#include "replacement/ReplaceEngine.h"
#include "replacement/SyntheticKeyEventSink.h"
#include "replacement/SyntheticTextTimingPolicy.h"

#include <QFile>
#include <QString>
#include <chrono>
#include <optional>
#include <string>
#include <thread>

/// Posts a sentence command's replacement as the engine does: `backspaces` backspaces in one burst, the
/// pause before typing, then `english` one character per post (a key down and a key up 1 ms apart) with
/// the cadence's pauses. Answers how long posting took, cadence included.
inline std::chrono::steady_clock::duration
typeAsTheReplacement(quill::x11::X11KeyPoster& poster, qsizetype backspaces, const QString& english) {
    using namespace std::chrono_literals;
    const auto sink = quill::SyntheticKeyEventSink::posting(poster);
    const auto start = std::chrono::steady_clock::now();
    for (qsizetype i = 0; i < backspaces; ++i) {
        (void)sink.postKeyCode(quill::keys::kDelete, true);
        (void)sink.postKeyCode(quill::keys::kDelete, false);
    }
    std::this_thread::sleep_for(60ms);
    const auto count = english.size();
    for (qsizetype index = 0; index < count; ++index) {
        const QString character = english.mid(index, 1);
        if (const auto keyCode = quill::ReplaceEngine::keyCodeForUnmodifiedAscii(character[0].unicode())) {
            (void)sink.postKeyCode(*keyCode, true);
            std::this_thread::sleep_for(1ms);
            (void)sink.postKeyCode(*keyCode, false);
        } else {
            (void)sink.postUnicode(character, true);
            std::this_thread::sleep_for(1ms);
            (void)sink.postUnicode(character, false);
        }
        std::this_thread::sleep_for(quill::SyntheticTextTimingPolicy::bodyTypingInterval(index, count));
    }
    return std::chrono::steady_clock::now() - start;
}

/// The process of the element accessibility names as focused.
inline std::optional<qint64> focusedProcess(quill::Accessibility& accessibility) {
    const auto focused = accessibility.copyAttribute(
        accessibility.systemWideElement(), quill::ax::kFocusedUIElement, std::chrono::milliseconds(250));
    const auto element = focused.succeeded() ? focused.value->element() : std::nullopt;
    if (!element) {
        return std::nullopt;
    }
    const auto pid = accessibility.processID(*element, std::chrono::milliseconds(250));
    return pid.succeeded() ? pid.value : std::nullopt;
}
