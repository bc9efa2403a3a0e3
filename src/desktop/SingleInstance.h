#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace lumatra {

// Keeps Lumatra to one process per user: one tray icon, one private adb
// server, however often it is launched. The first process holds a lock in
// an owner-only folder (see `defaultFolder`) and serves a local
// socket there; a later launch finds the lock taken, hands its flags over
// through the socket and ends. The kernel drops the lock of a process that
// dies, so a socket left by a killed instance never blocks the next one.
// Only processes of the same user are listened to, and handed to.
//
// Main thread only.
class SingleInstance : public QObject {
    Q_OBJECT

public:
    enum class Role {
        first,  // this process is the instance: `listen` next
        second, // another one runs: `handOver` next
        alone,  // no safe folder: run without the guarantee
    };

    // $XDG_RUNTIME_DIR/lumatra; without a usable runtime folder (unset, not
    // ours, open to others) or where its socket path would be too long, a
    // private folder in the user's cache folder. Empty when neither serves.
    static QString defaultFolder();
    // The rule of `defaultFolder`: `runtime` when it is usable.
    static QString chooseFolder(const std::optional<QString>& runtime, const QString& cache);

    explicit SingleInstance(QString folder = defaultFolder());
    ~SingleInstance() override;

    Role claim();
    // Gives `arguments` to the running instance; true once it has them. Needs
    // no application object; waits at most a few seconds (the first process
    // may still be starting).
    bool handOver(const QStringList& arguments);
    // Serves later launches; needs the application object. False when the
    // socket cannot be made.
    bool listen();

    QString socketPath() const;

signals:
    // A later launch's flags (empty: it had none).
    void received(const QStringList& arguments);

private:
    struct Launch;

    void accept();
    // Out of descriptors: the listener rests, then accepts again.
    void pause(int error);
    void read(int fd);
    void drop(int fd);

    QString folder_;
    int lock_ = -1;
    int server_ = -1;
    std::unique_ptr<QSocketNotifier> serverNotifier_;
    bool paused_ = false; // said once per shortage
    // The later launches connected now, by socket.
    std::map<int, std::unique_ptr<Launch>> launches_;
};

} // namespace lumatra
