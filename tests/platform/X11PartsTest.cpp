/*
 * Checks the smaller parts of the X11 support one by one, on input made up in the tests. Settings
 * come as bytes, loaded modules as text, window parents from a map and the session from a prepared
 * environment, so the results do not hang on the desktop that runs the tests. The tests of the
 * press ledger and of the burst focus follow longer sequences, where each check depends on the
 * calls before it. Most others put single inputs next to their expected answers, including those
 * that must give no answer.
 */
#include "platform/x11/BurstFocus.h"
#include "platform/x11/DesktopFontName.h"
#include "platform/x11/LateKeyPacing.h"
#include "platform/x11/OwnEventMatcher.h"
#include "platform/x11/UserPressLedger.h"
#include "platform/x11/X11InputSources.h"
#include "platform/x11/X11KeyCodes.h"
#include "platform/x11/X11Session.h"
#include "platform/x11/XSettings.h"

#include <QByteArray>
#include <QtEndian>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace quill::x11 {
namespace {

// Builds _XSETTINGS_SETTINGS data in little-endian order.
class XSettingsData {
public:
    // The header takes twelve bytes: the byte order, where zero means little-endian, with three
    // bytes of padding, then a serial number, then the number of settings, which starts at zero
    // and is updated as settings are added.
    XSettingsData() {
        m_data.append(4, '\0');
        append32(7);
        append32(0);
    }

    XSettingsData& integer(const QByteArray& name, std::int32_t value) {
        header(0, name);
        // The cast keeps the bit pattern, so a negative value is written in two's complement.
        append32(static_cast<std::uint32_t>(value));
        return count();
    }
    XSettingsData& string(const QByteArray& name, const QByteArray& value) {
        header(1, name);
        // The length counts the text alone. The padding after it is not included, so a reader has
        // to round up to find the next setting: "Adwaita" has length 7 but takes 8 bytes.
        append32(static_cast<std::uint32_t>(value.size()));
        m_data.append(value);
        pad(value.size());
        return count();
    }
    XSettingsData& color(const QByteArray& name) {
        header(2, name);
        // A colour is four 16-bit channels. Their values do not matter here; the eight bytes are
        // there so that a reader has to step over them correctly.
        m_data.append(8, '\x7f');
        return count();
    }
    [[nodiscard]] QByteArray bytes() const { return m_data; }

private:
    void append32(std::uint32_t value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        m_data.append(bytes, 4);
    }
    // Fills up to a multiple of four. The outer remainder covers lengths that already fit: 7 needs
    // one byte, while 8 would give four without it and needs none.
    void pad(qsizetype length) { m_data.append((4 - length % 4) % 4, '\0'); }
    // Writes what each setting starts with: its type, an unused byte, the length of the name in 16
    // bits, the padded name and a serial number. The value must be appended right after it.
    void header(char type, const QByteArray& name) {
        m_data.append(type);
        m_data.append('\0');
        char length[2];
        qToLittleEndian(static_cast<std::uint16_t>(name.size()), length);
        m_data.append(length, 2);
        m_data.append(name);
        pad(name.size());
        append32(1); // last-change serial
    }
    // Ends each setting by writing the new total into the header, at offset 8 behind the byte
    // order and the serial. It returns the builder so that calls can be chained.
    XSettingsData& count() {
        m_settings += 1;
        qToLittleEndian(m_settings, m_data.data() + 8);
        return *this;
    }
    QByteArray m_data;
    std::uint32_t m_settings = 0;
};

TEST(XSettingsTest, FindsTheIntegerAmongOtherKindsOfSettings) {
    const auto data = XSettingsData()
                          .string("Net/ThemeName", "Adwaita")
                          .color("Gtk/Color")
                          .integer("Net/DoubleClickTime", 250)
                          .bytes();
    // The integer comes last, so it is found only if the string and the colour before it are
    // skipped by their exact sizes.
    EXPECT_EQ(xsettingsInteger(data, "Net/DoubleClickTime"), 250);
    EXPECT_EQ(xsettingsInteger(data, "Net/CursorBlinkTime"), std::nullopt);
}

TEST(XSettingsTest, MalformedDataReadsAsNothing) {
    const auto data = XSettingsData().integer("Net/DoubleClickTime", 250).bytes();
    // The cuts leave nothing at all, a header one byte short of its twelve, and a setting whose
    // four-byte value has lost its second half.
    for (const qsizetype cut : {qsizetype{0}, qsizetype{11}, data.size() - 2}) {
        EXPECT_EQ(xsettingsInteger(data.left(cut), "Net/DoubleClickTime"), std::nullopt) << cut;
    }
    QByteArray unknownType = data;
    // Offset 12 is the first byte after the header and so the type of the only setting. The length
    // of a value follows from its type, so an unknown type cannot be read or skipped.
    unknownType[12] = 9;
    EXPECT_EQ(xsettingsInteger(unknownType, "Net/DoubleClickTime"), std::nullopt);
}

TEST(XSettingsTest, FindsTheFontNameStringAndOnlyAsAString) {
    const auto data = XSettingsData()
                          .integer("Net/DoubleClickTime", 250)
                          .string("Net/ThemeName", "Adwaita")
                          .color("Gtk/Color")
                          .string("Gtk/FontName", "Cantarell 11")
                          .bytes();
    EXPECT_EQ(xsettingsString(data, "Gtk/FontName"), QByteArray("Cantarell 11"));
    EXPECT_EQ(xsettingsString(data, "Net/ThemeName"), QByteArray("Adwaita"));
    // Both settings exist under these names but with the other type, and that reads the same as a
    // missing setting.
    EXPECT_EQ(xsettingsString(data, "Net/DoubleClickTime"), std::nullopt);
    EXPECT_EQ(xsettingsInteger(data, "Gtk/FontName"), std::nullopt);
    // "Cantarell 11" is twelve bytes and needs no padding, so this cut takes two bytes of the text
    // itself, not just filler.
    EXPECT_EQ(xsettingsString(data.left(data.size() - 2), "Gtk/FontName"), std::nullopt);
}

TEST(DesktopFontNameTest, FamilyAndSizeOfTheDesktopsFontNames) {
    struct Case {
        const char* text;
        std::optional<DesktopFontName> name;
    };
    // Each expected name holds the family, the size and whether the size is in pixels. Style words
    // such as Bold or Medium are dropped, extra spaces do not count, and of several families the
    // first is kept. A size alone is enough and leaves the family empty; without a size above zero
    // there is no result.
    const Case cases[] = {
        {"Cantarell 11", DesktopFontName{QStringLiteral("Cantarell"), 11.0, false}},
        {"Noto Sans Bold Italic 10.5", DesktopFontName{QStringLiteral("Noto Sans"), 10.5, false}},
        {"DejaVu Sans, 12", DesktopFontName{QStringLiteral("DejaVu Sans"), 12.0, false}},
        {"Inter,Noto Sans CJK SC 13", DesktopFontName{QStringLiteral("Inter"), 13.0, false}},
        {"Sans 14px", DesktopFontName{QStringLiteral("Sans"), 14.0, true}},
        {"  Ubuntu   Medium  11 ", DesktopFontName{QStringLiteral("Ubuntu"), 11.0, false}},
        {"12", DesktopFontName{QString(), 12.0, false}},
        {"Cantarell", std::nullopt},
        {"Sans 0", std::nullopt},
        {"Sans -3", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DesktopFontName::parse(QString::fromUtf8(c.text)), c.name) << c.text;
    }
}

TEST(OwnEventMatcherTest, EventsBelongToTheLatestFakeInputOfTheirKeyOrToTheHardware) {
    constexpr std::uint32_t kOurs = 0x00A00000;
    constexpr std::uint32_t kTool = 0x00C00000;
    OwnEventMatcher matcher(kOurs);
    using Origin = OwnEventMatcher::Origin;
    // A request is noted before its device event arrives. The two are matched by event type and
    // key code, 2 being a press and 3 a release, and the request's client decides the origin.
    matcher.fakeInput(2, 38, kOurs);
    matcher.fakeInput(2, 56, kTool);
    EXPECT_EQ(matcher.deviceEvent(2, 38), Origin::ownClient);
    EXPECT_EQ(matcher.deviceEvent(2, 56), Origin::otherClient);
    // Each request accounts for one event only: a second press is the keyboard's.
    EXPECT_EQ(matcher.deviceEvent(2, 38), Origin::hardware);
    // A release is a different request.
    matcher.fakeInput(3, 38, kOurs);
    EXPECT_EQ(matcher.deviceEvent(2, 38), Origin::hardware);
    // The press just before did not use up the noted release, so that release is still recognised
    // as our own.
    EXPECT_EQ(matcher.deviceEvent(3, 38), Origin::ownClient);
}

TEST(UserPressLedgerTest, APressNotHandedOverAtThePostCountsOnceATapRecordedPastTheMarker) {
    using namespace std::chrono_literals;
    UserPressLedger ledger;
    const int tap = ledger.addTap();
    const int other = ledger.addTap();
    // A press is first recorded by a tap and later delivered; only then does it count as handed
    // over.
    ledger.recorded(tap);
    ledger.delivered(tap);
    ledger.recorded(other);
    ledger.delivered(other);
    // The state at the time of a post: each tap has handed over one press, and whatever is
    // recorded beyond that counts as pressed since.
    const auto atPost = ledger.handedOver();
    EXPECT_FALSE(ledger.pressedSince(atPost));

    // The second tap records the same press too: a press, not two, and only until it is handed over
    // by both does anything change for a later post.
    ledger.recorded(tap);
    EXPECT_TRUE(ledger.pressedSince(atPost));
    ledger.recorded(other);
    ledger.delivered(tap);
    ledger.delivered(other);
    EXPECT_TRUE(ledger.pressedSince(atPost));
    // Measured against a fresh snapshot the same press is no longer new, since both taps have
    // handed it over by now.
    EXPECT_FALSE(ledger.pressedSince(ledger.handedOver()));

    // Waiting for the marker: decided once a tap of the post recorded past it, across the wrap of
    // the sequence numbers; nothing to wait for without taps. Before a tap got there, no press
    // recorded so far is not "no press".
    using Seen = UserPressLedger::Seen;
    const auto later = ledger.handedOver();
    // The tap has passed this marker and recorded nothing new, so the answer for it is a definite
    // none. The next marker has not been reached, and with no time left to wait the answer is
    // unknown.
    ledger.passed(tap, 0xFFFFFFF0U);
    EXPECT_EQ(ledger.pressesBefore(0xFFFFFFF0U, later, 0ms), Seen::none);
    EXPECT_EQ(ledger.pressesBefore(0xFFFFFFF1U, later, 0ms), Seen::unknown);
    ledger.recorded(other);
    // A recorded press settles the question by itself, even though neither tap has reached this
    // marker.
    EXPECT_EQ(ledger.pressesBefore(0xFFFFFFF1U, later, 0ms), Seen::some);
    ledger.passed(other, 5);
    // The other tap is at 5, which lies past 0xFFFFFFFE because the numbers wrap to zero after
    // 0xFFFFFFFF. Compared as plain numbers, 5 would seem to be far behind.
    EXPECT_EQ(ledger.pressesBefore(0xFFFFFFFEU, later, 0ms), Seen::some);

    // What came before a marker and what after: a press recorded after the marker went by does not
    // count for it, though `pressesBefore` counts everything recorded by the time it looks.
    const auto beforeMarker = ledger.handedOver();
    ledger.delivered(other);
    // This tap had recorded two presses before. The third comes before marker 7 and the fourth
    // after it, so its count is 3 at marker 7 and 4 at marker 8.
    ledger.recorded(tap);
    ledger.passed(tap, 7);
    ledger.recorded(tap);
    const auto atSeven = ledger.recordedAt(7, beforeMarker, 0ms);
    ASSERT_TRUE(atSeven.has_value());
    EXPECT_TRUE(UserPressLedger::pressedBetween(beforeMarker, *atSeven));
    ledger.passed(tap, 8);
    ledger.passed(other, 8);
    const auto atEight = ledger.recordedAt(8, *atSeven, 0ms);
    ASSERT_TRUE(atEight.has_value());
    EXPECT_TRUE(UserPressLedger::pressedBetween(*atSeven, *atEight)); // the press after 7, before 8
    ledger.passed(tap, 9);
    // No press lies between markers 8 and 9; the count stands at 4 at both.
    EXPECT_FALSE(UserPressLedger::pressedBetween(*atEight, ledger.recordedAt(9, *atEight, 0ms).value()));
    EXPECT_FALSE(ledger.recordedAt(10, *atEight, 0ms).has_value()); // no tap got there

    ledger.removeTap(tap);
    ledger.removeTap(other);
    EXPECT_FALSE(ledger.pressedSince(later));                   // taps that ended tell nothing
    EXPECT_EQ(ledger.pressesBefore(1, later, 10s), Seen::none); // and are not waited for
    EXPECT_TRUE(ledger.handedOver().empty());
}

TEST(UserPressLedgerTest, ClicksAreCountedWhereTheServerTookThemUpToAMarker) {
    using namespace std::chrono_literals;
    UserPressLedger ledger;
    const int tap = ledger.addTap();
    EXPECT_FALSE(ledger.clicksAt(4, 0ms).has_value()); // the tap did not get there
    ledger.recorded(tap, true);
    ledger.recorded(tap); // a key is no click
    ledger.passed(tap, 4);
    ledger.recorded(tap, true); // after the marker
    // The count is the one at the time the marker went by. The tap has recorded a second click
    // since, and it must not show here.
    ASSERT_EQ(ledger.clicksAt(4, 0ms), (UserPressLedger::Snapshot{{tap, 1}}));
    ledger.passed(tap, 5);
    EXPECT_FALSE(ledger.clicksAt(4, 0ms).has_value()); // a later marker tells nothing of that one
    EXPECT_EQ(ledger.clicksAt(5, 0ms), (UserPressLedger::Snapshot{{tap, 2}}));
    // Three presses recorded up to and with the latest click: handed over beyond that, a key came after it.
    EXPECT_EQ(ledger.recordedAtLatestClick(), (UserPressLedger::Snapshot{{tap, 3}}));
    ledger.recorded(tap);
    // The total is now four presses, but the last is a key, so the mark stays at the latest click.
    EXPECT_EQ(ledger.recordedAtLatestClick(), (UserPressLedger::Snapshot{{tap, 3}}));
    const int keysOnly = ledger.addTap();
    ledger.recorded(keysOnly);
    EXPECT_FALSE(ledger.recordedAtLatestClick().contains(keysOnly))
        << "a tap that saw no click tells nothing";
    ledger.removeTap(keysOnly);
    ledger.removeTap(tap);
}

TEST(LateKeyPacingTest, PacesQtApplicationsAndThoseWithAnInputMethodsModuleWhileOneRuns) {
    // Builds a line in the form of a Linux process's memory map, where the path of the loaded file
    // comes last.
    const auto line = [](const char* path) {
        return QByteArray("7f3a2c000000-7f3a2c010000 r-xp 00000000 08:01 1234 ") + path + '\n';
    };
    const char* const modules[] = {
        "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforminputcontexts/libibusplatforminputcontextplugin.so",
        "/usr/lib/x86_64-linux-gnu/qt6/plugins/platforminputcontexts/libfcitx5platforminputcontextplugin.so",
        "/usr/lib/x86_64-linux-gnu/qt5/plugins/platforminputcontexts/libfcitxplatforminputcontextplugin.so",
        "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-ibus.so",
        "/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-fcitx5.so",
    };
    // Files that come close but must not count: the toolkit, an input method's client library, and
    // the compose and XIM modules. They stay in the text for the later checks too, so a match has
    // to come from the added line.
    const QByteArray others = line("/usr/lib/x86_64-linux-gnu/libgtk-3.so.0") +
                              line("/usr/lib/x86_64-linux-gnu/libibus-1.0.so.5") +
                              line("/usr/lib/x86_64-linux-gnu/qt6/plugins/platforminputcontexts/"
                                   "libcomposeplatforminputcontextplugin.so") +
                              line("/usr/lib/x86_64-linux-gnu/gtk-3.0/3.0.0/immodules/im-xim.so");
    // Stand for the question whether an input method is running. A loaded module alone is not
    // enough: with the same text the answer changes with this function.
    const std::function<bool()> runs = [] { return true; };
    const std::function<bool()> none = [] { return false; };
    EXPECT_FALSE(LateKeyPacing::hasInputMethodModule(others));
    EXPECT_FALSE(LateKeyPacing::handsKeysOnLate(others, runs));
    for (const char* module : modules) {
        EXPECT_TRUE(LateKeyPacing::hasInputMethodModule(others + line(module))) << module;
        EXPECT_TRUE(LateKeyPacing::handsKeysOnLate(others + line(module), runs)) << module;
        EXPECT_FALSE(LateKeyPacing::handsKeysOnLate(others + line(module), none)) << module;
    }
    // A Qt application's accessibility holds its keys back, with or without an input method.
    for (const char* gui :
         {"/usr/lib/x86_64-linux-gnu/libQt6Gui.so.6.4.2", "/usr/lib/x86_64-linux-gnu/libQt5Gui.so.5"}) {
        EXPECT_TRUE(LateKeyPacing::handsKeysOnLate(others + line(gui), none)) << gui;
    }
}

TEST(BurstFocusTest, FocusOnAChildTheClientOrItsFrameIsTheSameTopLevelWindow) {
    // root 10; a window manager's frame 20 around client 21 with a child 22; window 30 without a frame;
    // 40 is gone. The pointer rests over 30.
    const std::map<XResourceId, XResourceId> parents{{20, 10}, {21, 20}, {22, 21}, {30, 10}};
    // A window without an entry has no known parent. That goes for the vanished window 40 and also
    // for the root.
    const auto parentOf = [&parents](XResourceId window) -> std::optional<XResourceId> {
        const auto it = parents.find(window);
        return it == parents.end() ? std::nullopt : std::optional(it->second);
    };
    const auto underPointer = [] { return XResourceId{30}; };
    struct Case {
        XResourceId focus;
        XResourceId topLevel;
    };
    // Window 22 is followed up through 21 to 20, whose parent is the root, so 20 is the answer; 30
    // lies directly under the root and is its own answer. Focus 1 means that keys follow the
    // pointer in X11, so it gives the window under the pointer, as does focus on the root itself.
    // No focus and a vanished window both give 0.
    for (const auto& c : {Case{22, 20}, Case{21, 20}, Case{20, 20}, Case{30, 30}, Case{0, 0}, Case{1, 30},
                          Case{10, 30}, Case{40, 0}}) {
        EXPECT_EQ(topLevelOf(c.focus, 10, parentOf, underPointer), c.topLevel) << c.focus;
    }
}

TEST(BurstFocusTest, APressGoesOutOnlyWhereItWasApprovedAndNotWhenOneBeforeItWasWithheldMeanwhile) {
    BurstFocus focus;
    // Presses are numbered from 1, so 0 can stand for no press yet.
    EXPECT_EQ(focus.lastPress(), 0U);
    const auto first = focus.approve(XResourceId{21});
    const auto second = focus.approve(XResourceId{21}); // posted while the first still waits
    EXPECT_EQ(first.press, 1U);
    EXPECT_EQ(second.press, 2U);
    EXPECT_EQ(first.focus, XResourceId{21});
    // The second argument tells whether the focus is still where the press was approved; without
    // that the press stays back even when nothing was withheld before it.
    EXPECT_TRUE(focus.mayPress(first, true));
    EXPECT_FALSE(focus.mayPress(first, false));

    // The focus moved before the first went out: the second, decided before that was seen, stays
    // back even where the focus now rests.
    focus.withhold(first);
    focus.withhold(first); // more keys of the same press count once
    // Sending the second press after the first was held back would leave a gap in what is typed,
    // so a matching focus does not help it.
    EXPECT_FALSE(focus.mayPress(second, true));
    focus.withhold(second);
    // A press posted after that is judged on its own focus.
    const auto third = focus.approve(XResourceId{30});
    // It was approved after both were withheld, so they no longer hold it back.
    EXPECT_TRUE(focus.mayPress(third, true));
    EXPECT_EQ(focus.lastPress(), 3U);
    // A press can be approved without a known focus. It still takes the next number, 4.
    const auto fourth = focus.approve(std::nullopt);
    EXPECT_EQ(fourth.focus, std::nullopt);

    // The caller learns of the first withheld press after the one it names.
    EXPECT_EQ(focus.firstWithheldAfter(0), 1U);
    EXPECT_EQ(focus.firstWithheldAfter(1), 2U);
    EXPECT_EQ(focus.firstWithheldAfter(2), std::nullopt);
    focus.withhold(fourth);
    // Press 3 was never withheld, so the next one after 2 is 4.
    EXPECT_EQ(focus.firstWithheldAfter(2), 4U);
}

TEST(X11KeyCodesTest, TranslatesBothWaysAndMapsModifierRoles) {
    struct Case {
        keys::KeyCode ours;
        keycodes::XKeyCode x;
    };
    // Each pair is checked in both directions, since a mistake in one direction would not show in
    // the other. The roles are moved: the Control key of an X keyboard, code 37, acts as our
    // Command, and the Super key, code 133, as our Control.
    for (const auto& [ours, x] :
         {Case{keys::kA, 38}, Case{keys::kSpace, 65}, Case{keys::kReturn, 36}, Case{keys::kDelete, 22},
          Case{keys::kCommand, 37}, Case{keys::kOption, 64}, Case{keys::kControl, 133}, Case{keys::kF9, 75},
          Case{keys::kLeftArrow, 113}}) {
        EXPECT_EQ(keycodes::toX(ours), x) << ours;
        EXPECT_EQ(keycodes::fromX(x), ours) << int(x);
    }
    EXPECT_EQ(keycodes::modifierFlagsOfKey(37), keys::kFlagCommand | keys::kFlagDeviceLeftCommand);
    EXPECT_EQ(keycodes::modifierFlagsOfKey(108), keys::kFlagOption | keys::kFlagDeviceRightOption);
    // A key that is no modifier gives no flags.
    EXPECT_EQ(keycodes::modifierFlagsOfKey(38), 0U);
    // The X state bits are Shift 0x1, Control 0x4, Alt 0x8 and Super 0x40, and they follow the
    // same moved roles: 0x4 becomes Command and 0x40 becomes Control.
    EXPECT_EQ(keycodes::flagsFromState(0x1 | 0x4 | 0x8 | 0x40),
              keys::kFlagShift | keys::kFlagCommand | keys::kFlagOption | keys::kFlagControl);
    EXPECT_EQ(keycodes::stateFromFlags(keys::kFlagCommand | keys::kFlagShift), 0x4U | 0x1U);
}

TEST(X11SessionTest, ExplainsADesktopWithoutX11) {
    QProcessEnvironment wayland;
    wayland.insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
    wayland.insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
    const auto waylandMessage = X11Session::missingDisplayMessage(wayland);
    ASSERT_TRUE(waylandMessage.has_value());
    // The message has to name Wayland, so that the user learns why there is no display.
    EXPECT_TRUE(waylandMessage->contains(QStringLiteral("Wayland")));

    // An environment that says nothing about the session still gets a message, because the missing
    // display is what counts.
    EXPECT_TRUE(X11Session::missingDisplayMessage(QProcessEnvironment()).has_value());

    // Keeps both Wayland variables and only adds a display. That is enough: an X server reached
    // from within a Wayland session counts as present, and there is nothing to explain.
    QProcessEnvironment xwayland = wayland;
    xwayland.insert(QStringLiteral("DISPLAY"), QStringLiteral(":0"));
    EXPECT_EQ(X11Session::missingDisplayMessage(xwayland), std::nullopt);
}

// The switch key is read as the user configured it: Fcitx 5's first trigger key, or XKB's group toggle.
TEST(X11InputSourcesTest, SwitchKeysFromFcitxAndXkbConfiguration) {
    // Only the first entry of the trigger key section is used, so "1=Zenkaku_Hankaku" is passed
    // over, as is the similarly named option in the section before it.
    EXPECT_EQ(X11InputSources::fcitxTriggerKey(QStringLiteral("[Hotkey]\nEnumerateWithTriggerKeys=True\n"
                                                              "[Hotkey/TriggerKeys]\n0=Control+space\n"
                                                              "1=Zenkaku_Hankaku\n[Behavior]\n")),
              QStringLiteral("Ctrl+空格键"));
    EXPECT_EQ(X11InputSources::fcitxTriggerKey(QStringLiteral("[Hotkey/TriggerKeys]\n0=Shift_L\n")),
              QStringLiteral("左 Shift"));
    // The section name has to match in full; the alternative trigger keys are a different setting
    // and give no name.
    EXPECT_EQ(X11InputSources::fcitxTriggerKey(QStringLiteral("[Hotkey/AltTriggerKeys]\n0=Shift_L\n")),
              QString());
    // The options form a list separated by commas, and only the one starting with "grp:" switches
    // the layout. The first entry names keys as well but has to be skipped.
    EXPECT_EQ(X11InputSources::xkbSwitchKey(QStringLiteral("terminate:ctrl_alt_bksp,grp:alt_shift_toggle")),
              QStringLiteral("Alt+Shift"));
    EXPECT_EQ(X11InputSources::xkbSwitchKey(QStringLiteral("grp:win_space_toggle")),
              QStringLiteral("Super+空格键"));
    EXPECT_EQ(X11InputSources::xkbSwitchKey(QStringLiteral("ctrl:nocaps")), QString());
}

} // namespace
} // namespace quill::x11
