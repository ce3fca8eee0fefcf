#pragma once

#include "platform/EventTap.h"

#include <memory>
#include <optional>

namespace quill::sim {

/// The simulated event tap: at most one installed tap at a time sees the simulated event stream. Tests
/// make creation fail, model a desktop that cannot swallow keys, disable the tap and make re-enabling fail.
class SimEventTap final : public EventTap {
public:
    SimEventTap();
    ~SimEventTap() override;
    SimEventTap(const SimEventTap&) = delete;
    SimEventTap& operator=(const SimEventTap&) = delete;

    [[nodiscard]] std::unique_ptr<Port> createTap(Mask mask, Callback callback) override;
    [[nodiscard]] double doubleClickInterval() const override;

    /// Offers `event` to the installed, enabled tap when its mask holds the type. Nothing when no tap saw it.
    [[nodiscard]] std::optional<Disposition> dispatch(const TapEvent& event);
    /// The desktop disables the tap and tells its callback (`type` is one of the two tap-disabled types).
    void disableTap(TapEvent::Type type, std::uint64_t timestamp);

    void setCreationRefused(bool refused);
    void setCanSwallowKeys(bool canSwallow);
    /// While set, enabling a disabled tap leaves it disabled.
    void setReenableFails(bool fails);
    void setDoubleClickInterval(double seconds);

    [[nodiscard]] bool isInstalled() const;
    [[nodiscard]] bool isEnabled() const;
    /// How many taps were created so far.
    [[nodiscard]] int createdTapCount() const;

private:
    struct State;
    class SimPort;
    std::shared_ptr<State> m_state;
};

} // namespace quill::sim
