/*
 * Tests TThreadNotice: a Signal from any thread runs its handler on the target thread through the
 * event loop, and repeated signals before the handler runs coalesce into one run. The tests cover
 * notices built on a worker thread, destruction with a signal still pending, destruction from the
 * handler itself, leaked descriptors and Qt warnings. Helpers pump or flush the main thread's
 * event queue between steps.
 */
#include "threadnotice.h"

#include "eventloop.h"

#include <QCoreApplication>
#include <QDir>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

QThread* MainThread()
{
    return QCoreApplication::instance()->thread();
}

// Counts the entries in /proc/self/fd, so equal counts before and after show that no descriptor
// was left open.
int OpenDescriptors()
{
    return static_cast<int>(
        QDir("/proc/self/fd").entryList(QDir::NoDotAndDotDot | QDir::System).size());
}

void RunDeferredDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

TEST(TThreadNotice, SignalsFromAnyThreadRunTheHandlerOnTheTargetOncePerBurst)
{
    int runs = 0;
    bool onMain = false;
    TThreadNotice notice(MainThread(), [&] {
        ++runs;
        onMain = QThread::currentThread() == MainThread();
    });
    // The three signals are sent before the main thread handles any event, so they must collapse
    // into a single run. The 50 ms wait then shows that no late second run follows.
    std::thread([&] {
        for (int i = 0; i < 3; ++i)
            notice.Signal();
    }).join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return runs > 0; }));
    ProcessEventsFor(50);
    EXPECT_EQ(runs, 1);
    EXPECT_TRUE(onMain);

    // A signal sent after the handler has run starts a new run.
    notice.Signal();
    ASSERT_TRUE(ProcessEventsUntil([&] { return runs == 2; }));
}

TEST(TThreadNotice, ANoticeMadeOnAnotherThreadRunsOnTheTarget)
{
    std::atomic<int> runs = 0;
    std::atomic<bool> offMain = false;
    std::unique_ptr<TThreadNotice> notice;
    std::thread([&] {
        // Built and signalled on a worker thread, yet the handler must run on the main thread, so
        // offMain stays false.
        notice = std::make_unique<TThreadNotice>(MainThread(), [&] {
            offMain = QThread::currentThread() != MainThread();
            ++runs;
        });
        notice->Signal();
    }).join();
    ASSERT_TRUE(ProcessEventsUntil([&] { return runs > 0; }));
    EXPECT_FALSE(offMain);
    notice.reset();
    // Carries out deferred deletions pending on this thread before the test ends.
    RunDeferredDeletes();
}

TEST(TThreadNotice, NothingRunsAfterDestructionAndNoDescriptorIsLeft)
{
    // Static because only a captureless lambda converts to a QtMessageHandler. Every Qt message
    // logged until the handler is restored counts.
    static int warnings = 0;
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext&, const QString&) { ++warnings; });
    const int before = OpenDescriptors();
    int runs = 0;
    enum class Case { OnTarget, Elsewhere, MadeElsewhereNotYetEnabled };
    // Each case destroys a signalled notice before the event loop runs, so the pending signal must
    // be dropped and runs stays 0.
    for (const Case c : { Case::OnTarget, Case::Elsewhere, Case::MadeElsewhereNotYetEnabled }) {
        SCOPED_TRACE(static_cast<int>(c));
        std::unique_ptr<TThreadNotice> notice;
        const auto make = [&] {
            notice = std::make_unique<TThreadNotice>(MainThread(), [&] { ++runs; });
            notice->Signal();
        };
        if (c == Case::MadeElsewhereNotYetEnabled)
            std::thread(make).join();
        else
            make();
        if (c == Case::Elsewhere)
            std::thread([&] { notice.reset(); }).join();
        else
            notice.reset();
        ProcessEventsFor(50);
        RunDeferredDeletes();
        EXPECT_EQ(runs, 0);
    }
    // The handler may destroy its own notice.
    std::unique_ptr<TThreadNotice> notice;
    // The handler resets the pointer that owns its own notice. runs must end at 1, because the
    // loop cases added nothing.
    notice = std::make_unique<TThreadNotice>(MainThread(), [&] {
        ++runs;
        notice.reset();
    });
    notice->Signal();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !notice; }));
    RunDeferredDeletes();
    qInstallMessageHandler(previous);
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(OpenDescriptors(), before);
    EXPECT_EQ(warnings, 0);
}
