// The one way the program runs work in parallel: every task once, the first
// exception at the caller, and never more threads than the process budget.
#include "parallel/Parallel.h"

#include <QtTest>

#include <atomic>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv::parallel;

class TestParallel : public QObject {
    Q_OBJECT

private slots:
    void cpusFromAffinity();
    void everyTaskOnce();
    void firstExceptionReachesCaller_data();
    void firstExceptionReachesCaller();
    void nestedJobsStayInBudget();
    void backgroundTask();
    void backgroundTaskNeverOnCaller();
};

// Runs first, before anything in this process has asked for the CPUs: a
// child limited to two CPUs must count two, whatever the machine has.
void TestParallel::cpusFromAffinity()
{
    if (std::thread::hardware_concurrency() < 2)
        QSKIP("needs two CPUs");
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        cpu_set_t two;
        CPU_ZERO(&two);
        CPU_SET(0, &two);
        CPU_SET(1, &two);
        if (sched_setaffinity(0, sizeof two, &two) != 0)
            _exit(2);
        _exit(availableCpus() == 2 && threadBudget() == 1 && threadsFor(1000, 1) == 2 ? 0 : 1);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
}

void TestParallel::everyTaskOnce()
{
    for (std::size_t tasks : {0u, 1u, 7u, 1000u}) {
        std::vector<std::atomic<int>> runs(tasks);
        forEachTask(tasks, 8, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < tasks; ++i)
            QCOMPARE(runs[i].load(), 1);
    }
    QCOMPARE(threadsFor(0, 100), 1u);
    QCOMPARE(threadsFor(50, 100), 1u);
    QVERIFY(threadsFor(1u << 30, 1) <= kMaxThreads);
}

void TestParallel::firstExceptionReachesCaller_data()
{
    QTest::addColumn<int>("kind");
    QTest::newRow("bad_alloc") << 0;
    QTest::newRow("runtime_error") << 1;
}

// Out of memory in a worker is an exception the caller sees, not the end of
// the program; the tasks after the failure do not start.
void TestParallel::firstExceptionReachesCaller()
{
    QFETCH(int, kind);
    std::atomic<std::size_t> ran{0};
    bool caught = false;
    try {
        forEachTask(100000, 8, [&](std::size_t i) {
            ++ran;
            if (i == 10) {
                if (kind == 0)
                    throw std::bad_alloc();
                throw std::runtime_error("task 10");
            }
            // Task 10 has been taken: however late its thread runs, the
            // tasks after it wait for its failure (on a loaded machine the
            // others could otherwise run every task first).
            while (i > 10 && !stopRequested())
                std::this_thread::yield();
        });
    } catch (const std::bad_alloc &) {
        caught = kind == 0;
    } catch (const std::runtime_error &) {
        caught = kind == 1;
    }
    QVERIFY(caught);
    QVERIFY(ran.load() < 100000);
    QVERIFY(!stopRequested());
}

// Jobs inside jobs, on many threads of their own: the extra threads alive at
// once never pass the budget, and every task still runs.
void TestParallel::nestedJobsStayInBudget()
{
    std::atomic<int> alive{0}, peak{0};
    std::mutex seenLock;
    std::vector<std::thread::id> seen;
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<std::size_t> done{0};
    forEachTask(64, kMaxThreads, [&](std::size_t) {
        forEachTask(64, kMaxThreads, [&](std::size_t) {
            bool extra = std::this_thread::get_id() != caller;
            if (extra) {
                const int now = ++alive;
                int before = peak.load();
                while (now > before && !peak.compare_exchange_weak(before, now)) { }
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
            if (extra)
                --alive;
            ++done;
            const std::lock_guard<std::mutex> lock(seenLock);
            seen.push_back(std::this_thread::get_id());
        });
    });
    QCOMPARE(done.load(), std::size_t(64 * 64));
    std::sort(seen.begin(), seen.end());
    const auto threads = std::unique(seen.begin(), seen.end()) - seen.begin();
    QVERIFY(threads <= static_cast<long>(threadBudget()) + 1);
    QVERIFY(peak.load() <= static_cast<int>(threadBudget()));
}

void TestParallel::backgroundTask()
{
    BackgroundTask task;
    std::atomic<bool> ran{false};
    task.start([&] { ran = true; });
    QVERIFY(task.started());
    task.wait();
    QVERIFY(ran.load());
    QVERIFY(!task.started());
    task.start([] { throw std::runtime_error("late"); });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, task.wait());
    task.wait(); // thrown once only
    // A failure nobody collects reaches the handler when the task goes.
    std::vector<std::string> unclaimed;
    const FailureHandler before = setUnclaimedFailureHandler([&](const std::exception_ptr &e) {
        try {
            std::rethrow_exception(e);
        } catch (const std::exception &x) {
            unclaimed.emplace_back(x.what());
        }
    });
    {
        BackgroundTask other;
        other.start([] { throw std::runtime_error("never collected"); });
    }
    QCOMPARE(unclaimed, std::vector<std::string>{"never collected"});
    // A failure left behind reaches the next start().
    task.start([] { throw std::runtime_error("left behind"); });
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, task.start([] {}));
    task.wait();
    setUnclaimedFailureHandler(before);
}

// With every thread of the budget taken, a background task still runs on a
// thread of its own, never on the caller's, and says when it has finished.
void TestParallel::backgroundTaskNeverOnCaller()
{
    std::atomic<bool> checked{false};
    bool onCaller = true;
    bool finishedEarly = true;
    bool finishedLate = false;
    runWorkers(kMaxThreads, [&](unsigned worker) {
        if (worker != 0) {
            while (!checked)
                std::this_thread::yield();
            return;
        }
        const std::thread::id caller = std::this_thread::get_id();
        std::thread::id ran;
        std::atomic<bool> release{false};
        BackgroundTask task;
        task.start([&] {
            ran = std::this_thread::get_id();
            while (!release)
                std::this_thread::yield();
        });
        finishedEarly = task.finished();
        release = true;
        while (!task.finished())
            std::this_thread::yield();
        finishedLate = task.finished();
        task.wait();
        onCaller = ran == caller;
        checked = true;
    });
    QVERIFY(!onCaller);
    QVERIFY(!finishedEarly);
    QVERIFY(finishedLate);
}

QTEST_GUILESS_MAIN(TestParallel)
#include "tst_parallel.moc"
