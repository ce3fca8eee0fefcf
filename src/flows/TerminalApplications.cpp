/*
 * Tells terminals from other applications by looking an identifier up in a fixed list of names; it
 * keeps no state.
 */
#include "flows/TerminalApplications.h"

#include <QStringView>
#include <algorithm>
#include <array>

namespace quill {

namespace {

// Window classes and desktop-file ids of the common terminal emulators, in lower case.
constexpr std::array<QStringView, 30> kTerminals{
    u"xterm",
    u"uxterm",
    u"urxvt",
    u"rxvt",
    u"st",
    u"st-256color",
    u"alacritty",
    u"kitty",
    u"foot",
    u"wezterm",
    u"org.wezfurlong.wezterm",
    u"gnome-terminal",
    u"gnome-terminal-server",
    u"org.gnome.terminal",
    u"org.gnome.console",
    u"org.gnome.ptyxis",
    u"konsole",
    u"org.kde.konsole",
    u"yakuake",
    u"xfce4-terminal",
    u"mate-terminal",
    u"lxterminal",
    u"qterminal",
    u"terminator",
    u"tilix",
    u"com.gexperts.tilix",
    u"sakura",
    u"terminology",
    u"guake",
    u"eterm",
};

} // namespace

bool isTerminalApplication(const QString& bundleIdentifier) {
    // The list is in lower case, so the identifier is lowered to match it; an entry added with a
    // capital letter would never match.
    const QString name = bundleIdentifier.toLower();
    // Whole names must be equal: a search for parts would let "st" match "mystery". An empty
    // identifier gives false.
    return std::any_of(kTerminals.begin(), kTerminals.end(),
                       [&name](QStringView terminal) { return name == terminal; });
}

} // namespace quill
