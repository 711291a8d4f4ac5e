#pragma once
// Timed routines: C++20 coroutines that run on a host component.
//
//   Routine blink(Text& label) {
//       for (;;) { label.setVisible(!label.visible()); co_await seconds(0.5f); }
//   }
//   host.startRoutine(blink(label));
//
// Starting a routine runs it at once up to its first wait. Waits are
// `co_await nextFrame()`, `co_await seconds(s)` (scaled game time) and
// `co_await otherRoutineHandle` (until that routine ends, however it ends).
// Routines resume once per frame, after the frame steps, in the order they
// were started.
#include <cstdint>
#include <queue>
#include <utility>
#include <vector>

#include "engine/core/coroutine.hpp"
#include "engine/core/handle.hpp"

namespace engine {

class RoutineScheduler;

class Routine {
public:
    struct promise_type {
        std::uint32_t slot = 0;
        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();
    };

    Routine(Routine&& other) noexcept : handle_(other.handle_) { other.handle_ = {}; }
    Routine& operator=(Routine&&) = delete;
    ~Routine() {
        if (handle_) handle_.destroy();
    }
    std::coroutine_handle<promise_type> release() {
        auto h = handle_;
        handle_ = {};
        return h;
    }

private:
    explicit Routine(std::coroutine_handle<promise_type> h) : handle_(h) {}
    std::coroutine_handle<promise_type> handle_;
};

// Names one started routine. Reads as done once the routine has ended or was
// stopped. Awaiting it from another routine waits until it ends.
struct RoutineHandle {
    std::uint32_t slot = 0;
    std::uint32_t generation = 0;

    bool running() const;
    bool isNull() const { return slot == 0; }
    friend bool operator==(const RoutineHandle&, const RoutineHandle&) = default;

    bool await_ready() const { return !running(); }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const {}
};

struct NextFrameWait {
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const {}
};

struct SecondsWait {
    double seconds;
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<Routine::promise_type> h) const;
    void await_resume() const {}
};

inline NextFrameWait nextFrame() { return {}; }
inline SecondsWait seconds(double s) { return SecondsWait{s}; }

class RoutineScheduler {
public:
    RoutineScheduler();
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    // The scheduler of the current world; awaiters register their waits here.
    static RoutineScheduler* current();
    static void setCurrent(RoutineScheduler* s);

    RoutineHandle start(Routine routine, HandleId host);
    void stop(RoutineHandle handle);
    void stopAll();
    bool running(RoutineHandle handle) const;
    std::size_t runningCount() const { return live_; }

    // The clock the waits are measured against; the world sets it each frame.
    void setClock(std::uint64_t frame, double gameTime) {
        frame_ = frame;
        time_ = gameTime;
    }
    // Resume every routine whose wait is over.
    void resumeDue();

    void waitFrame(std::uint32_t slot);
    void waitSeconds(std::uint32_t slot, double seconds);
    void waitRoutine(std::uint32_t slot, RoutineHandle other);

private:
    enum class Wait : std::uint8_t { None, Frame, Time, Routine };
    // A routine that waits, by slot and the generation it had then: a slot
    // freed by a stop and taken by a new routine is not woken for the old one.
    struct Waiter {
        std::uint32_t slot;
        std::uint32_t generation;
    };
    struct Record {
        std::coroutine_handle<Routine::promise_type> handle;
        std::uint32_t generation = 1;
        HandleId host;
        std::uint64_t order = 0;
        std::uint64_t readyFrame = 0;
        Wait wait = Wait::None;
        bool alive = false;
        bool running = false;
        bool stopRequested = false;
        std::vector<Waiter> waiters;
    };
    struct TimeEntry {
        double wake;
        std::uint64_t order;
        std::uint32_t slot;
        std::uint32_t generation;
        bool operator>(const TimeEntry& o) const { return wake != o.wake ? wake > o.wake : order > o.order; }
    };

    void resume(std::uint32_t slot);
    void resumeReady();  // routines whose awaited routine ended
    void finish(std::uint32_t slot);

    std::vector<Record> records_;
    std::vector<std::uint32_t> free_;
    std::vector<Waiter> frameWaiters_;
    std::priority_queue<TimeEntry, std::vector<TimeEntry>, std::greater<>> timeQueue_;
    std::vector<Waiter> readyNow_;
    std::vector<std::uint32_t> batch_;
    std::vector<Waiter> spare_;
    std::vector<TimeEntry> deferred_;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> due_;
    std::uint64_t frame_ = 0;
    double time_ = 0;
    std::uint64_t nextOrder_ = 1;
    std::size_t live_ = 0;
};

}  // namespace engine
