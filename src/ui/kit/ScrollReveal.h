#pragma once

class QScrollArea;
class QWidget;

/// Brings a line the user must read (a refusal told under a control) into the part of its page that
/// shows, whatever the page was scrolled to.
namespace quill::scroll_reveal {

/// Scrolls each scroll area that holds `widget` until it shows whole, with `margin` pixels of room above
/// and below, once the layouts around it have made room for it. Nothing when it is hidden.
void reveal(QWidget& widget, int margin);
/// Scrolls `area`, which holds `widget`, up or down only until it shows whole with `margin` pixels of room
/// above and below (its top when it is taller than the area). A page wider than its area at a large font
/// stays at its left edge.
void revealIn(QScrollArea& area, const QWidget& widget, int margin);
/// `reveal` on the next event-loop turn, after a change that is still being laid out (a line that has just
/// appeared). Nothing when the widget is gone by then.
void revealSoon(QWidget& widget, int margin);

} // namespace quill::scroll_reveal
