#pragma once

#include "PollUntil.h"
#include "platform/Accessibility.h"
#include "platform/EventTap.h"
#include "platform/OwnEventTag.h"
#include "platform/x11/X11Session.h"

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>
#include <chrono>
#include <memory>

/// The application's X11 backends with its key listener running: a benchmark looks at what the listener
/// heard before and after its keys. The listener counts into this object, so it is opened where it stays.
struct ListeningSession {
    std::unique_ptr<quill::x11::X11Session> session;
    std::unique_ptr<quill::EventTap::Port> listener;
    int usersKeys = 0; ///< key presses the listener heard that were not ours

    /// Opens the session, reading fields through `accessibility` when given; without an X server the
    /// session and the listener stay empty.
    void open(quill::Accessibility* accessibility = nullptr) {
        auto opened = quill::x11::X11Session::open();
        if (!opened.ok()) {
            return;
        }
        session = std::move(opened).value();
        if (accessibility != nullptr) {
            session->setAccessibility(accessibility);
        }
        listener = session->eventTap().createTap(
            quill::EventTap::maskOf({quill::TapEvent::Type::keyDown, quill::TapEvent::Type::flagsChanged}),
            [this](const quill::TapEvent& event) {
                usersKeys += event.userData != quill::kOwnEventTag ? 1 : 0;
                return quill::EventTap::Disposition::pass;
            });
    }

    /// The user's hand on the keyboard, as before a gesture: our keys follow the focus into a new window
    /// only after a key of the user's there, handed over to the application. Waits up to 2 s for the
    /// listener to hear it.
    void pressAKeyAsTheUser() {
        using namespace std::chrono_literals;
        const int heard = usersKeys;
        QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("Control_L")});
        (void)pollUntil(
            [&] {
                QCoreApplication::processEvents();
                return usersKeys > heard;
            },
            2s, 2ms);
    }
};
