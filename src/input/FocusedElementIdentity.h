#pragma once

namespace quill {

/// Which focused element a command belongs to, captured at the command boundary. Defined with the
/// accessibility reader; the event tap only carries it.
class FocusedElementIdentity;

} // namespace quill
