#include "platform/x11/FocusedProcessReader.h"

#include "platform/x11/FocusedClient.h"
#include "platform/x11/X11Display.h"
#include "platform/x11/X11KeyPoster.h"

namespace quill::x11 {

std::shared_ptr<FocusedProcessReader> FocusedProcessReader::open(X11KeyPoster& poster) {
    auto display = X11Display::open();
    if (!display) {
        return nullptr;
    }
    return std::shared_ptr<FocusedProcessReader>(new FocusedProcessReader(poster, std::move(display)));
}

FocusedProcessReader::FocusedProcessReader(X11KeyPoster& poster, std::unique_ptr<X11Display> display)
    : m_poster(poster)
    , m_postingThread(poster.postingThread())
    , m_display(std::move(display))
    , m_client(std::make_unique<FocusedClient>(m_display->get())) {}

FocusedProcessReader::~FocusedProcessReader() = default;

std::optional<std::int64_t> FocusedProcessReader::process() {
    if (std::this_thread::get_id() == m_postingThread) {
        return m_poster.focusedProcess();
    }
    const std::lock_guard lock(m_mutex);
    return m_display->isBroken() ? std::nullopt : m_client->process();
}

FocusedProcess FocusedProcessReader::function(std::shared_ptr<FocusedProcessReader> reader) {
    return [reader = std::move(reader)] { return reader->process(); };
}

} // namespace quill::x11
