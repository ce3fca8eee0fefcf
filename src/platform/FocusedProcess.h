#pragma once

#include <cstdint>
#include <functional>
#include <optional>

namespace quill {

/// Which process holds the keyboard focus: the owner of the window the window system's input focus rests
/// in, where keys go, told without asking any application. Nothing when no application's window holds it
/// or it cannot be told. Every reader of "the focused process" asks one such function, which the
/// desktop's backend makes once; callable from any thread.
///
/// The frontmost application (`Workspace::frontmostApplication`) is another thing: the window the window
/// manager names active, announced after it moved. Where the window manager lags a click the two
/// disagree, and keys go to this one.
using FocusedProcess = std::function<std::optional<std::int64_t>()>;

} // namespace quill
