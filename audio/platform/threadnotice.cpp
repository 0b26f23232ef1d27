#include "threadnotice.h"

#include <QSocketNotifier>
#include <QThread>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <system_error>

namespace {

void Drain(int Fd)
{
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(Fd, &count, sizeof count);
}

} // namespace

TThreadNotice::TThreadNotice(QThread* Target, std::function<void()> Handler)
    : m_fd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC))
{
    if (m_fd < 0)
        throw std::system_error(errno, std::generic_category());
    m_notifier = new QSocketNotifier(QSocketNotifier::Read);
    m_notifier->setSocket(m_fd);
    // The connection keeps the handler alive while it runs, should it destroy this object.
    m_activation = QObject::connect(
        m_notifier, &QSocketNotifier::activated, [fd = m_fd, handler = std::move(Handler)] {
            Drain(fd);
            handler();
        });
    if (Target == QThread::currentThread()) {
        m_notifier->setEnabled(true);
        return;
    }
    m_notifier->moveToThread(Target);
    QMetaObject::invokeMethod(
        m_notifier, [notifier = m_notifier] { notifier->setEnabled(true); }, Qt::QueuedConnection);
}

TThreadNotice::~TThreadNotice()
{
    QObject::disconnect(m_activation);
    if (m_notifier->thread() == QThread::currentThread() && m_notifier->isEnabled()) {
        m_notifier->setEnabled(false);
        ::close(m_fd);
    } else {
        // The target thread may still wait on the descriptor, or is yet to enable the
        // notifier: it stays open, and unsignalled, until the notifier is gone.
        Drain(m_fd);
        QObject::connect(m_notifier, &QObject::destroyed, [fd = m_fd] { ::close(fd); });
    }
    m_notifier->deleteLater();
}

void TThreadNotice::Signal()
{
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(m_fd, &one, sizeof one);
}
