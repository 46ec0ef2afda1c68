/*
 * Tests TaskHandle, sleepFor and runInBackground by running coroutine bodies that record in a
 * shared Probe whether they started, finished normally or were cancelled. TaskHandle::start runs
 * the body straight away up to its first suspension, so the probe can be checked right after the
 * call. Cancelling, reassigning, clearing or destroying a handle requests stop on the body's
 * stop_token, and sleepFor then throws CancelledError, which the bodies catch. test::awaitTask
 * waits until a task settles, with a time limit in some calls, and returns its value or rethrows
 * its exception.
 */
#include "core/Background.h"
#include "core/Error.h"
#include "core/Sleep.h"
#include "core/TaskHandle.h"
#include "support/AwaitTask.h"

#include <QObject>
#include <QPointer>
#include <QTest>
#include <QThread>

#include <chrono>
#include <memory>

using namespace std::chrono_literals;

namespace {

// Held through shared_ptr so the test and the coroutine both keep it alive, whichever ends first.
struct Probe {
    bool started = false;
    bool finished = false;
    bool cancelled = false;
};

// Sets started before suspending, then ends in exactly one of finished (the sleep ran out) or
// cancelled (sleepFor threw after a stop request).
QCoro::Task<> sleepingBody(std::stop_token stop, std::shared_ptr<Probe> probe,
                           std::chrono::milliseconds duration) {
    probe->started = true;
    try {
        co_await sleepFor(duration, stop);
        probe->finished = true;
    } catch (const CancelledError&) {
        probe->cancelled = true;
    }
}

// Never suspends, so the handle has already finished when start returns.
QCoro::Task<> instantBody(std::stop_token, std::shared_ptr<Probe> probe) {
    probe->finished = true;
    co_return;
}

// Counts how often this waiter resumes and records whether the body had already set finished by
// then. The caller drops the returned task, and the coroutine goes on by itself.
QCoro::Task<> waitAndCount(const TaskHandle* handle, std::shared_ptr<Probe> probe, int* resumes,
                           bool* sawFinishedBody) {
    co_await handle->finished();
    ++*resumes;
    *sawFinishedBody = probe->finished;
}

// A model whose coroutine outlives it unless it checks that it is still there.
class Model final : public QObject {
public:
    int touched = 0;
    // Destroying the model destroys this handle, which is what cancels the task in
    // deletingOwnerCancelsItsTask.
    TaskHandle work;

    // The QPointer becomes null once the Model is deleted. The check after the sleep is reached
    // after a normal wake-up and after cancellation alike, and is all that keeps the coroutine
    // from touching a freed model.
    static QCoro::Task<> touchLater(QPointer<Model> self, std::stop_token stop,
                                    std::shared_ptr<Probe> probe) {
        try {
            co_await sleepFor(50ms, stop);
        } catch (const CancelledError&) {
            probe->cancelled = true;
        }
        if (!self)
            co_return;
        ++self->touched;
        probe->finished = true;
    }
};

} // namespace

class TestAsync final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Ten minutes means only cancellation can end the body within the 5 s limit.
    void cancelStopsAwaitedWork() {
        auto probe = std::make_shared<Probe>();
        auto handle = TaskHandle::start([probe](std::stop_token stop) {
            return sleepingBody(stop, probe, std::chrono::minutes(10));
        });
        QVERIFY(probe->started);
        QVERIFY(handle.isRunning());
        handle.cancel();
        QVERIFY(handle.isCancelled());
        test::awaitTask(
            [](const TaskHandle* h) -> QCoro::Task<> { co_await h->finished(); }(&handle), 5s);
        QVERIFY(probe->cancelled);
        QVERIFY(!probe->finished);
        QVERIFY(!handle.isRunning());
        // Cancellation leaves the handle non-empty, unlike clear() in releasingHandleCancels.
        QVERIFY(static_cast<bool>(handle));
    }

    void finishedHandleReturnsAtOnce() {
        auto probe = std::make_shared<Probe>();
        auto handle =
            TaskHandle::start([probe](std::stop_token stop) { return instantBody(stop, probe); });
        QVERIFY(probe->finished);
        QVERIFY(!handle.isRunning());
        QVERIFY(handle.finished().isSettled());
        // An empty, default-built handle counts as finished, so awaiting it never waits.
        QVERIFY(TaskHandle().finished().isSettled());
    }

    void severalAwaitersResumeOnce() {
        auto probe = std::make_shared<Probe>();
        auto handle = TaskHandle::start(
            [probe](std::stop_token stop) { return sleepingBody(stop, probe, 30ms); });
        constexpr int waiters = 3;
        int resumes[waiters] = {};
        bool sawFinished[waiters] = {};
        for (int i = 0; i < waiters; ++i)
            waitAndCount(&handle, probe, &resumes[i], &sawFinished[i]);
        // Still 0 because the body is sleeping its 30 ms.
        QCOMPARE(resumes[0], 0);
        test::awaitTask(
            [](const TaskHandle* h) -> QCoro::Task<> { co_await h->finished(); }(&handle));
        // Extra time for the other waiters to resume before their counts are checked.
        QTest::qWait(20);
        for (int i = 0; i < waiters; ++i) {
            QCOMPARE(resumes[i], 1);
            QVERIFY(sawFinished[i]);
        }
    }

    // Assigning the second handle over the first must cancel the first body, and clear() cancels
    // the second; both sleep ten minutes, so only cancellation can set both flags in time.
    void releasingHandleCancels() {
        auto first = std::make_shared<Probe>();
        auto second = std::make_shared<Probe>();
        auto handle = TaskHandle::start([first](std::stop_token stop) {
            return sleepingBody(stop, first, std::chrono::minutes(10));
        });
        handle = TaskHandle::start([second](std::stop_token stop) {
            return sleepingBody(stop, second, std::chrono::minutes(10));
        });
        handle.clear();
        QVERIFY(!handle);
        QTRY_VERIFY_WITH_TIMEOUT(first->cancelled && second->cancelled, 5000);
    }

    void deletedModelIsNotTouched() {
        auto probe = std::make_shared<Probe>();
        auto* model = new Model;
        // Default stop_token, which can never be stopped, so the sleep always runs its full 50 ms;
        // the 120 ms wait outlasts it, and the coroutine then returns at the QPointer check.
        Model::touchLater(QPointer<Model>(model), {}, probe);
        delete model;
        QTest::qWait(120);
        // Under AddressSanitizer a touch of the freed model would abort the test.
        QVERIFY(!probe->finished);
        QVERIFY(!probe->cancelled);
    }

    void deletingOwnerCancelsItsTask() {
        auto probe = std::make_shared<Probe>();
        auto model = std::make_unique<Model>();
        model->work =
            TaskHandle::start([self = QPointer<Model>(model.get()), probe](std::stop_token stop) {
                return Model::touchLater(self, stop, probe);
            });
        // Destroys work: stop is requested, sleepFor throws, cancelled is set, and the null
        // QPointer then ends the body before finished.
        model.reset();
        QTRY_VERIFY_WITH_TIMEOUT(probe->cancelled, 5000);
        QVERIFY(!probe->finished);
    }

    void backgroundResultComesBackToCallerThread() {
        auto body = []() -> QCoro::Task<std::pair<QThread*, QThread*>> {
            // The lambda runs on another thread; the co_await must resume on the calling thread.
            QThread* worker = co_await runInBackground([] { return QThread::currentThread(); });
            co_return std::pair{worker, QThread::currentThread()};
        };
        const auto [worker, resumedOn] = test::awaitTask(body());
        QVERIFY(worker != QThread::currentThread());
        QCOMPARE(resumedOn, QThread::currentThread());
    }

    void backgroundErrorIsRethrown() {
        auto body = []() -> QCoro::Task<int> {
            co_return co_await runInBackground(
                []() -> int { throw CLIError(QStringLiteral("x"), {}); });
        };
        // The exception thrown on the worker thread passes out of co_await and then out of
        // awaitTask.
        QVERIFY_THROWS_EXCEPTION(CLIError, test::awaitTask(body()));
    }

    void sleepRejectsAlreadyCancelledToken() {
        std::stop_source source;
        // Stop is requested before the call, so sleepFor must throw without waiting the minute.
        source.request_stop();
        QVERIFY_THROWS_EXCEPTION(
            CancelledError, test::awaitTask(sleepFor(std::chrono::minutes(1), source.get_token())));
    }
};

QTEST_GUILESS_MAIN(TestAsync)
#include "tst_async.moc"
