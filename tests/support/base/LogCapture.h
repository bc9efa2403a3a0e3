#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <mutex>

namespace lumatra::testing {

// Collects every Qt log message while it lives (from any thread), in place of
// the usual output; the previous handler is back afterwards. One at a time.
class LogCapture {
public:
    struct Entry {
        QtMsgType type;
        QString category;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QList<Entry> entries() const;
    // Whether a message of `type` in `category` equal to `message` was logged.
    bool contains(QtMsgType type, const QString& category, const QString& message) const;

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& message);

    mutable std::mutex mutex_;
    QList<Entry> entries_;
    QtMessageHandler previous_;
};

} // namespace lumatra::testing
