// The pacing of the window at the service points: a countdown that reads
// the host clock only now and then, and a schedule that polls events and
// presents frames within a small share of the program's time.
#include <algorithm>

#include "display_state.h"

using namespace display_parts;

namespace {

void note_cost(CostAverage& cost, int64_t run_ns) {
    double run = double(run_ns);
    if (cost.runs++ == 0) return;
    if (cost.runs == 2) cost.ns = run;
    else cost.ns += (std::min(run, 4 * cost.ns) - cost.ns) / 4;
}

// How often a task may run within budget, at most every shortest_ns.
int64_t interval_within(const CostAverage& cost, double budget, int64_t shortest_ns) {
    return std::max(shortest_ns, int64_t(cost.ns / budget));
}

// Keeps to a beat; after a long gap starts a new one.
void schedule_next(int64_t& next_ns, int64_t now, int64_t interval) {
    next_ns += interval;
    if (next_ns <= now) next_ns = now + interval;
}

// The service points' countdown, sized so that the clock is read about every CLOCK_CHECK_NS.
void adapt_countdown(int64_t since_check) {
    if (since_check < CLOCK_CHECK_NS / 2 && display.calls_per_check < MAX_CALLS_PER_CHECK)
        display.calls_per_check *= 2;
    else if (since_check > CLOCK_CHECK_NS * 2)
        display.calls_per_check = uint32_t(std::max<int64_t>(1, display.calls_per_check * CLOCK_CHECK_NS / since_check));
    display_countdown.countdown = display.calls_per_check;
}

}  // namespace

DisplayCountdown display_countdown;

void display_check_clock() {
    if (!display.window) {
        display_countdown.countdown = NO_WINDOW_COUNTDOWN;
        return;
    }
    int64_t now = host_now_ns();
    adapt_countdown(now - display.last_check_ns);
    display.last_check_ns = now;
    ++display.stats.clock_checks;

    if (now >= display.next_poll_ns) {
        poll_events();
        int64_t done = host_now_ns();
        note_cost(display.poll_cost, done - now);
        display.stats.busy_ns += done - now;
        ++display.stats.polls;
        schedule_next(display.next_poll_ns, now, interval_within(display.poll_cost, POLL_BUDGET, EVENT_POLL_NS));
        now = done;
    }
    release_escape_when_due(now);
    if (display.window && now >= display.next_present_ns) {
        present_frame();
        int64_t done = host_now_ns();
        note_cost(display.present_cost, done - now);
        display.stats.busy_ns += done - now;
        schedule_next(display.next_present_ns, now,
                      interval_within(display.present_cost, PRESENT_BUDGET, display.refresh_interval_ns));
    }
}

DisplayStats display_stats() { return display.stats; }

