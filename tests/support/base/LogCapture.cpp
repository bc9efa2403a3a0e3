#include "LogCapture.h"

#include <atomic>
#include <stdexcept>

namespace lumatra::testing {

namespace {
std::atomic<LogCapture*> current{nullptr};
}

LogCapture::LogCapture()
{
    LogCapture* none = nullptr;
    if (!current.compare_exchange_strong(none, this))
        throw std::logic_error("one LogCapture at a time");
    previous_ = qInstallMessageHandler(&LogCapture::handle);
}

LogCapture::~LogCapture()
{
    qInstallMessageHandler(previous_);
    current = nullptr;
}

void LogCapture::handle(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (LogCapture* capture = current) {
        const std::lock_guard lock(capture->mutex_);
        capture->entries_.append({type, QString::fromUtf8(context.category), message});
    }
}

QList<LogCapture::Entry> LogCapture::entries() const
{
    const std::lock_guard lock(mutex_);
    return entries_;
}

bool LogCapture::contains(QtMsgType type, const QString& category, const QString& message) const
{
    const std::lock_guard lock(mutex_);
    for (const Entry& entry : entries_)
        if (entry.type == type && entry.category == category && entry.message == message)
            return true;
    return false;
}

} // namespace lumatra::testing
