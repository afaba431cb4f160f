// Work spread over threads, the one way the program does it.
//
// Offers: the number of CPUs this process may run on (its affinity mask, not
// the machine's core count), a rule for how many threads a job is worth, and
// two runners that start the threads, join them all before returning, and
// hand the first exception a worker threw to the caller (std::bad_alloc
// included), after every thread has stopped.
//
// Threads are drawn from one budget for the whole process: however many jobs
// run at once, and however deeply they nest, no more than threadBudget()
// extra threads exist at a time, besides one for each BackgroundTask that
// found the budget spent (it must not run on its caller's thread). A job
// that finds the budget spent (or whose thread cannot be started) does the
// work on the threads it has, the calling thread at least, so it never
// waits for a thread and never fails for want of one.
//
// Needs: the C++ standard library; sched_getaffinity() on Linux.
#pragma once

#include <cstddef>
#include <exception>
#include <functional>
#include <memory>

namespace orv::parallel {

// The CPUs this process may use, at least 1.
unsigned availableCpus();

// The most extra threads (beyond the callers' own) that may run at once in
// the whole process: availableCpus() - 1, at most kMaxThreads - 1.
unsigned threadBudget();

// No job uses more threads than this, whatever the machine.
constexpr unsigned kMaxThreads = 32;

// The threads worth using for `items` pieces of work when a thread should
// have at least `minItemsPerThread` of them: between 1 and availableCpus()
// (and kMaxThreads).
unsigned threadsFor(std::size_t items, std::size_t minItemsPerThread);

// Runs worker(k) once for each k in [0, n), where n is at most `threads`
// and as many as the budget allows: worker(0) on the calling thread, the
// others on threads of their own. Returns once all have returned. When a
// worker throws, the others are told through stopRequested() (they should
// return soon) and the first exception is rethrown here. Returns n.
unsigned runWorkers(unsigned threads, const std::function<void(unsigned worker)> &worker);

// Runs task(i) for every i in [0, tasks), taken in increasing order by
// whichever of up to `threads` threads is free. When a task throws, no
// further task starts, and the first exception is rethrown here once every
// running task has returned.
void forEachTask(std::size_t tasks, unsigned threads, const std::function<void(std::size_t)> &task);

// True inside a worker of runWorkers() or a task of forEachTask() once
// another worker of the same job has thrown: a long worker may check it to
// give up early. False outside any job.
bool stopRequested();

// One piece of work that runs beside the caller, for work that may finish
// after the caller returns (an index built after the window is painted).
// It always runs on a thread of its own, taken from the budget when the
// budget has one and started beyond it when not, so that the caller (the
// window's thread) never does it in its stead; only when no thread can be
// started at all is it done at once in start(). The thread runs at a lower
// priority than the caller's, so that on a machine with fewer CPUs than
// threads the caller is given the CPU whenever it has work. wait() returns
// when it is done and rethrows what it threw (once); start() waits for the
// work before and, when that threw, rethrows it without starting the new
// work. The destructor waits too; what the work threw and nobody collected
// is handed to the unclaimed-failure handler (setUnclaimedFailureHandler()),
// never dropped.
class BackgroundTask {
public:
    BackgroundTask();
    ~BackgroundTask();
    BackgroundTask(const BackgroundTask &) = delete;
    BackgroundTask &operator=(const BackgroundTask &) = delete;

    // Starts `work`; a task already started is waited for first.
    void start(std::function<void()> work);
    // True once started and not yet waited for.
    bool started() const;
    // True when started and its work has returned (wait() then returns at
    // once); false while it runs and when not started.
    bool finished() const;
    // Waits for the work started last; no-op when none runs.
    void wait();

private:
    struct State;
    std::unique_ptr<State> d;
};

// What becomes of a failure of background work that its BackgroundTask was
// destroyed without collecting: `handler` is called with it on the thread
// that destroys the task. The default handler writes "background work
// failed: " and the exception's what() to standard error. An empty
// `handler` restores the default. Returns the handler set before.
using FailureHandler = std::function<void(std::exception_ptr)>;
FailureHandler setUnclaimedFailureHandler(FailureHandler handler);

} // namespace orv::parallel
