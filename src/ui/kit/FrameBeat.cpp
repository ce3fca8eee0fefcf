#include "ui/kit/FrameBeat.h"

#include <algorithm>
#include <optional>
#include <unordered_map>
#include <vector>

namespace quill {

namespace {

constexpr Nanoseconds kEarly = std::chrono::microseconds(500);

/// The first multiple of `period` after `now`; a tick that comes a little early still counts as on time.
Nanoseconds nextMultiple(Nanoseconds now, Nanoseconds period) {
    return ((now + kEarly) / period + 1) * period;
}

class Beat {
public:
    struct Entry {
        Nanoseconds period;
        Nanoseconds due;
        std::function<void()> tick;
        FrameBeat::Order order = FrameBeat::Order::normal;
        bool removed = false;
    };

    explicit Beat(Clock& clock)
        : m_clock(clock) {}

    Entry* add(Nanoseconds period, std::function<void()> tick, FrameBeat::Order order) {
        const Nanoseconds now = m_clock.uptime();
        m_entries.push_back(
            std::make_unique<Entry>(Entry{period, nextMultiple(now, period), std::move(tick), order}));
        Entry* entry = m_entries.back().get();
        arm();
        return entry;
    }

    /// Answers whether the beat may go: no listener left and not in the middle of a tick (a beat left
    /// empty by its own tick stays until it is next needed or replaced).
    [[nodiscard]] bool remove(Entry* entry) {
        entry->removed = true;
        if (m_ticking) {
            return false;
        }
        std::erase_if(m_entries, [](const auto& e) { return e->removed; });
        arm();
        return m_entries.empty();
    }
    [[nodiscard]] bool isEmpty() const { return m_entries.empty() && !m_ticking; }

private:
    void arm() {
        if (m_ticking) {
            return;
        }
        if (m_entries.empty()) {
            m_timer.reset();
            m_armedFor.reset();
            return;
        }
        Nanoseconds due = m_entries.front()->due;
        for (const auto& entry : m_entries) {
            due = std::min(due, entry->due);
        }
        if (m_armedFor == due && m_timer && m_timer->isActive()) {
            return;
        }
        m_armedFor = due;
        // One timer for the beat's life, moved on to each next due time.
        if (m_timer) {
            m_timer->reschedule(due - m_clock.uptime());
        } else {
            m_timer = m_clock.schedule(due - m_clock.uptime(), [this] { tick(); });
        }
    }

    void tick() {
        m_ticking = true;
        const Nanoseconds now = m_clock.uptime();
        // Listeners added by a tick wait for the next beat.
        const std::size_t count = m_entries.size();
        for (const FrameBeat::Order order : {FrameBeat::Order::normal, FrameBeat::Order::last}) {
            for (std::size_t i = 0; i < count; ++i) {
                Entry& entry = *m_entries[i];
                if (entry.removed || entry.order != order || entry.due > now + kEarly) {
                    continue;
                }
                entry.due = nextMultiple(now, entry.period);
                entry.tick();
            }
        }
        m_ticking = false;
        std::erase_if(m_entries, [](const auto& e) { return e->removed; });
        m_armedFor.reset();
        arm(); // with no listener left, this drops the timer that is running this tick
    }

    Clock& m_clock;
    std::vector<std::unique_ptr<Entry>> m_entries;
    std::unique_ptr<TimerHandle> m_timer;
    std::optional<Nanoseconds> m_armedFor;
    bool m_ticking = false;
};

/// The beats of the clocks that have listeners now.
std::unordered_map<const Clock*, std::unique_ptr<Beat>>& beats() {
    static std::unordered_map<const Clock*, std::unique_ptr<Beat>> all;
    return all;
}

class BeatListener final : public FrameBeat::Listener {
public:
    BeatListener(Clock& clock, Nanoseconds period, std::function<void()> tick, FrameBeat::Order order)
        : m_clock(&clock) {
        auto& beat = beats()[m_clock];
        if (!beat || beat->isEmpty()) { // an empty one may be left from a clock gone since
            beat = std::make_unique<Beat>(clock);
        }
        m_entry = beat->add(period, std::move(tick), order);
    }
    ~BeatListener() override {
        const auto found = beats().find(m_clock);
        if (found == beats().end()) {
            return;
        }
        if (found->second->remove(m_entry)) {
            beats().erase(found);
        }
    }
    BeatListener(const BeatListener&) = delete;
    BeatListener& operator=(const BeatListener&) = delete;

private:
    const Clock* m_clock;
    Beat::Entry* m_entry = nullptr;
};

} // namespace

std::unique_ptr<FrameBeat::Listener> FrameBeat::listen(Clock& clock, Nanoseconds period,
                                                       std::function<void()> tick, Order order) {
    return std::make_unique<BeatListener>(clock, period, std::move(tick), order);
}

} // namespace quill
