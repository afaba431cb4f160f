#include "Parallel.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#include <sys/resource.h>
#endif

namespace orv::parallel {

namespace {

// The extra threads still to be had, process-wide.
std::atomic<int> &budgetLeft()
{
    static std::atomic<int> left{static_cast<int>(threadBudget())};
    return left;
}

// Takes up to `wanted` threads from the budget; returns how many it got.
unsigned takeThreads(unsigned wanted)
{
    // A failed exchange reloads `have`, so each round works out the share anew. With 3 left and 5
    // wanted it takes 3 and leaves 0; the counter never drops below zero.
    std::atomic<int> &left = budgetLeft();
    int have = left.load();
    for (;;) {
        const int take = std::min<int>(have, static_cast<int>(wanted));
        if (take <= 0)
            return 0;
        if (left.compare_exchange_weak(have, have - take))
            return static_cast<unsigned>(take);
    }
}

void giveThreads(unsigned count)
{
    budgetLeft().fetch_add(static_cast<int>(count));
}

// The job the current thread works for, so that stopRequested() can answer.
thread_local const std::atomic<bool> *currentStop = nullptr;

// Points currentStop at one job and puts the former pointer back at the end. A worker that calls
// runWorkers() itself runs share 0 on its own thread, and without the restore it would lose the
// outer job's flag.
class StopScope {
public:
    explicit StopScope(const std::atomic<bool> *stop)
        : saved(currentStop)
    {
        currentStop = stop;
    }
    ~StopScope() { currentStop = saved; }
    StopScope(const StopScope &) = delete;
    StopScope &operator=(const StopScope &) = delete;

private:
    const std::atomic<bool> *saved;
};

} // namespace

unsigned availableCpus()
{
    static const unsigned cpus = [] {
#if defined(__linux__)
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0) {
            const int count = CPU_COUNT(&set);
            if (count > 0)
                return static_cast<unsigned>(count);
        }
#endif
        return std::max(1u, std::thread::hardware_concurrency());
    }();
    return cpus;
}

unsigned threadBudget()
{
    return std::min(availableCpus(), kMaxThreads) - 1;
}

unsigned threadsFor(std::size_t items, std::size_t minItemsPerThread)
{
    // Keeps the division below from meeting 0. For 10 items at 4 per thread, 10 / 4 gives 2
    // threads; 3 items still give 1.
    const std::size_t per = std::max<std::size_t>(1, minItemsPerThread);
    const std::size_t useful = std::max<std::size_t>(1, items / per);
    return static_cast<unsigned>(
        std::min<std::size_t>(useful, std::min(availableCpus(), kMaxThreads)));
}

unsigned runWorkers(unsigned threads, const std::function<void(unsigned worker)> &worker)
{
    std::atomic<bool> stop{false};
    std::exception_ptr failure;
    std::mutex failureLock;
    auto run = [&](unsigned k) {
        const StopScope scope(&stop);
        try {
            worker(k);
        } catch (...) {
            const std::lock_guard<std::mutex> lock(failureLock);
            if (!failure)
                failure = std::current_exception();
            stop = true;
        }
    };

    const unsigned granted = threads > 1 ? takeThreads(threads - 1) : 0;
    std::vector<std::thread> pool;
    unsigned started = 0;
    try {
        pool.reserve(granted);
        for (; started < granted; ++started)
            pool.emplace_back(run, started + 1);
    } catch (const std::exception &) {
        // No more threads (std::system_error or std::bad_alloc): the workers
        // started so far and this thread do the job.
    }
    // Places that got no thread go back before the work begins, so that other jobs can use them
    // meanwhile.
    giveThreads(granted - started);
    run(0);
    for (std::thread &t : pool)
        t.join();
    // Given back only after the joins, or the counter would lend out the places of threads still
    // running.
    giveThreads(started);
    if (failure)
        std::rethrow_exception(failure);
    return started + 1;
}

void forEachTask(std::size_t tasks, unsigned threads, const std::function<void(std::size_t)> &task)
{
    if (tasks == 0)
        return;
    std::atomic<std::size_t> next{0};
    runWorkers(static_cast<unsigned>(std::min<std::size_t>(threads, tasks)), [&](unsigned) {
        for (std::size_t i; !stopRequested() && (i = next.fetch_add(1)) < tasks;)
            task(i);
    });
}

bool stopRequested()
{
    return currentStop && currentStop->load(std::memory_order_relaxed);
}

struct BackgroundTask::State {
    std::thread thread;
    bool ownsThread = false; // a budget thread to give back after join
    bool running = false;
    std::atomic<bool> finished{false};
    std::exception_ptr failure;
};

namespace {

// Lowers the calling thread's priority below the threads that started it
// (on Linux the nice value is the thread's own, and the threads it starts
// inherit it).
void lowerPriority()
{
#if defined(__linux__)
    const int current = getpriority(PRIO_PROCESS, 0);
    (void)setpriority(PRIO_PROCESS, 0, std::min(current + 10, 19));
#endif
}

} // namespace

BackgroundTask::BackgroundTask()
    : d(std::make_unique<State>())
{
}

namespace {

void reportToStandardError(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(std::move(failure));
    } catch (const std::exception &e) {
        std::fprintf(stderr, "background work failed: %s\n", e.what());
    } catch (...) {
        std::fprintf(stderr, "background work failed\n");
    }
}

std::mutex handlerLock;
FailureHandler unclaimedHandler = reportToStandardError;

} // namespace

FailureHandler setUnclaimedFailureHandler(FailureHandler handler)
{
    const std::lock_guard<std::mutex> lock(handlerLock);
    FailureHandler before = std::move(unclaimedHandler);
    unclaimedHandler = handler ? std::move(handler) : FailureHandler(reportToStandardError);
    return before;
}

BackgroundTask::~BackgroundTask()
{
    try {
        wait();
    } catch (...) {
        // Nobody collected it: the handler has it.
        FailureHandler handler;
        {
            const std::lock_guard<std::mutex> lock(handlerLock);
            handler = unclaimedHandler;
        }
        try {
            handler(std::current_exception());
        } catch (...) {
            reportToStandardError(std::current_exception());
        }
    }
}

void BackgroundTask::start(std::function<void()> work)
{
    wait();
    d->failure = nullptr;
    d->running = true;
    d->finished = false;
    auto body = [state = d.get(), work = std::move(work)] {
        try {
            work();
        } catch (...) {
            state->failure = std::current_exception();
        }
        state->finished.store(true, std::memory_order_release);
    };
    // A thread of the budget when there is one; else one beyond it, since
    // the caller must not do the work itself.
    const bool fromBudget = takeThreads(1) == 1;
    try {
        d->thread = std::thread([body] {
            lowerPriority();
            body();
        });
        d->ownsThread = fromBudget;
        return;
    } catch (const std::exception &) {
        if (fromBudget)
            giveThreads(1);
    }
    body(); // no thread can be started at all: done here and now
}

bool BackgroundTask::started() const
{
    return d->running;
}

bool BackgroundTask::finished() const
{
    return d->running && d->finished.load(std::memory_order_acquire);
}

void BackgroundTask::wait()
{
    if (!d->running)
        return;
    if (d->thread.joinable())
        d->thread.join();
    if (d->ownsThread)
        giveThreads(1);
    // Cleared before the rethrow, so that a second wait(), such as the destructor's, finds nothing
    // to join, give back or throw.
    d->ownsThread = false;
    d->running = false;
    if (d->failure)
        std::rethrow_exception(std::exchange(d->failure, nullptr));
}

} // namespace orv::parallel
