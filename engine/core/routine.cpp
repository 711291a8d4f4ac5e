#include "engine/core/routine.hpp"

#include <algorithm>
#include <exception>
#include <string>

#include "engine/core/log.hpp"

namespace engine {
namespace {
RoutineScheduler* g_current = nullptr;
// Seconds waits end when the game clock reaches their wake time; the slack
// absorbs the rounding of summed frame times (12 frames of 1/60 s are 0.2 s).
constexpr double kTimeSlack = 1e-6;
}  // namespace

void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        log::error(std::string("a timed routine stopped on an error: ") + e.what());
    } catch (...) {
        log::error("a timed routine stopped on an unknown error");
    }
}

bool RoutineHandle::running() const {
    RoutineScheduler* s = RoutineScheduler::current();
    return s && s->running(*this);
}

void RoutineHandle::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    RoutineScheduler::current()->waitRoutine(h.promise().slot, *this);
}

void NextFrameWait::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    RoutineScheduler::current()->waitFrame(h.promise().slot);
}

void SecondsWait::await_suspend(std::coroutine_handle<Routine::promise_type> h) const {
    RoutineScheduler::current()->waitSeconds(h.promise().slot, seconds);
}

RoutineScheduler::RoutineScheduler() : records_(1) {}

RoutineScheduler::~RoutineScheduler() {
    stopAll();
    if (g_current == this) g_current = nullptr;
}

RoutineScheduler* RoutineScheduler::current() { return g_current; }
void RoutineScheduler::setCurrent(RoutineScheduler* s) { g_current = s; }

RoutineHandle RoutineScheduler::start(Routine routine, HandleId host) {
    auto h = routine.release();
    if (!h) return {};
    std::uint32_t slot;
    if (!free_.empty()) {
        slot = free_.back();
        free_.pop_back();
    } else {
        slot = static_cast<std::uint32_t>(records_.size());
        records_.emplace_back();
    }
    Record& r = records_[slot];
    r.handle = h;
    r.host = host;
    r.order = nextOrder_++;
    r.wait = Wait::None;
    r.alive = true;
    r.running = false;
    r.stopRequested = false;
    r.waiters.clear();
    h.promise().slot = slot;
    ++live_;
    RoutineHandle handle{slot, r.generation};
    resume(slot);  // run at once up to the first wait
    return handle;
}

bool RoutineScheduler::running(RoutineHandle handle) const {
    if (handle.slot == 0 || handle.slot >= records_.size()) return false;
    const Record& r = records_[handle.slot];
    return r.alive && r.generation == handle.generation && !r.stopRequested;
}

void RoutineScheduler::stop(RoutineHandle handle) {
    if (!running(handle)) return;
    Record& r = records_[handle.slot];
    if (r.running) {
        // It is on the call stack right now: end it when it next suspends.
        r.stopRequested = true;
        return;
    }
    finish(handle.slot);
}

void RoutineScheduler::stopAll() {
    for (std::uint32_t slot = 1; slot < records_.size(); ++slot) {
        if (records_[slot].alive) stop(RoutineHandle{slot, records_[slot].generation});
    }
}

void RoutineScheduler::resume(std::uint32_t slot) {
    Record& r = records_[slot];
    r.wait = Wait::None;
    r.running = true;
    auto h = r.handle;
    h.resume();
    Record& after = records_[slot];  // the vector may have grown
    after.running = false;
    if (after.stopRequested || h.done()) finish(slot);
}

void RoutineScheduler::finish(std::uint32_t slot) {
    Record& r = records_[slot];
    auto h = r.handle;
    std::vector<Waiter> waiters;
    waiters.swap(r.waiters);
    r.alive = false;
    r.handle = {};
    ++r.generation;
    --live_;
    free_.push_back(slot);
    h.destroy();
    // Routines that waited for this one go on in this frame's routine pass.
    for (Waiter w : waiters) {
        const Record& waiting = records_[w.slot];
        if (waiting.alive && waiting.generation == w.generation && waiting.wait == Wait::Routine) readyNow_.push_back(w);
    }
}

void RoutineScheduler::waitFrame(std::uint32_t slot) {
    Record& r = records_[slot];
    r.wait = Wait::Frame;
    r.readyFrame = frame_ + 1;
    frameWaiters_.push_back(Waiter{slot, r.generation});
}

void RoutineScheduler::waitSeconds(std::uint32_t slot, double seconds) {
    Record& r = records_[slot];
    r.wait = Wait::Time;
    r.readyFrame = frame_ + 1;  // never resumes in the pass that started the wait
    timeQueue_.push(TimeEntry{time_ + seconds, r.order, slot, r.generation});
}

void RoutineScheduler::waitRoutine(std::uint32_t slot, RoutineHandle other) {
    Record& r = records_[slot];
    r.wait = Wait::Routine;
    records_[other.slot].waiters.push_back(Waiter{slot, r.generation});
}

void RoutineScheduler::resumeDue() {
    // Gather everything due at the start of the pass; waits begun during the
    // pass are looked at in the next frame.
    batch_.clear();
    spare_.clear();
    for (Waiter w : frameWaiters_) {
        const Record& r = records_[w.slot];
        if (!r.alive || r.generation != w.generation || r.wait != Wait::Frame) continue;
        if (r.readyFrame <= frame_) batch_.push_back(w.slot);
        else spare_.push_back(w);
    }
    frameWaiters_.swap(spare_);
    while (!timeQueue_.empty() && timeQueue_.top().wake <= time_ + kTimeSlack) {
        TimeEntry e = timeQueue_.top();
        const Record& r = records_[e.slot];
        if (!r.alive || r.generation != e.generation || r.wait != Wait::Time) {
            timeQueue_.pop();
            continue;
        }
        timeQueue_.pop();
        if (r.readyFrame > frame_) deferred_.push_back(e);  // begun this very frame
        else batch_.push_back(e.slot);
    }
    for (const TimeEntry& e : deferred_) timeQueue_.push(e);
    deferred_.clear();
    if (batch_.size() > 1) {
        std::sort(batch_.begin(), batch_.end(),
                  [this](std::uint32_t a, std::uint32_t b) { return records_[a].order < records_[b].order; });
    }
    // The batch keeps the generation it was gathered with through its order:
    // a routine stopped and its slot reused in this pass is skipped.
    due_.clear();
    for (std::uint32_t slot : batch_) due_.emplace_back(slot, records_[slot].generation);
    for (auto [slot, gen] : due_) {
        const Record& r = records_[slot];
        if (r.alive && r.generation == gen && r.wait != Wait::None && r.wait != Wait::Routine) resume(slot);
        resumeReady();
    }
    resumeReady();
}

void RoutineScheduler::resumeReady() {
    while (!readyNow_.empty()) {
        const Waiter w = readyNow_.back();
        readyNow_.pop_back();
        const Record& r = records_[w.slot];
        if (r.alive && r.generation == w.generation && r.wait == Wait::Routine) resume(w.slot);
    }
}

}  // namespace engine
