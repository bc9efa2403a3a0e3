#include "desktop/FileManagerReveal.h"
#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "support/desktop/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;
using testing::PrivateBus;

// Reveals a notices file over a private session bus and records where the
// fallback would have opened a folder instead.
class FileManagerRevealTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const auto reason = PrivateBus::unavailableReason())
            GTEST_SKIP() << reason->toStdString();
        bus_ = std::make_unique<PrivateBus>();
        notices_ = dir_.filePath(QStringLiteral("share lumatra/OpenSource"));
    }

    void reveal(QDBusConnection connection)
    {
        reveal_ = std::make_unique<FileManagerReveal>(
            connection, [this](const QUrl& folder) { opened_ << folder; });
        reveal_->reveal(notices_);
    }

    int startFileManager(const QStringList& options = {})
    {
        return bus_->startService(QStringLiteral("org.freedesktop.FileManager1"),
                                  QStringLiteral(LUMATRA_DESKTOP_STAND_IN),
                                  QStringList{QStringLiteral("file-manager")} + options);
    }

    QTemporaryDir dir_;
    QString notices_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<FileManagerReveal> reveal_;
    QList<QUrl> opened_;
};

TEST_F(FileManagerRevealTest, TheFileManagerShowsTheFileSelected)
{
    const int manager = startFileManager();
    reveal(bus_->connection());
    const QByteArray expected =
        "ShowItems " + QUrl::fromLocalFile(notices_).toEncoded() + '\n';
    ASSERT_TRUE(testing::waitUntil([&] { return bus_->serviceOutput(manager) == expected; }, 10s))
        << bus_->serviceOutput(manager).toStdString();
    // Replies come in order on a connection: once a later call is answered,
    // the answer to ShowItems has been handled too.
    QDBusPendingCall ping = bus_->connection().asyncCall(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/"),
        QStringLiteral("org.freedesktop.DBus.Peer"), QStringLiteral("Ping")));
    ASSERT_TRUE(testing::waitUntil([&] { return ping.isFinished(); }, 10s));
    QCoreApplication::processEvents();
    EXPECT_TRUE(opened_.isEmpty()) << "no folder opened as well";
}

TEST_F(FileManagerRevealTest, WithoutAFileManagerTheFolderOpens)
{
    const QUrl folder = QUrl::fromLocalFile(dir_.filePath(QStringLiteral("share lumatra")));
    struct Case {
        const char* name;
        std::function<QDBusConnection()> connection;
    };
    const Case cases[] = {
        {"none on the bus", [this] { return bus_->connection(QStringLiteral("empty")); }},
        {"it refuses",
         [this] {
             startFileManager({QStringLiteral("--refuse")});
             return bus_->connection(QStringLiteral("refused"));
         }},
        {"no bus at all", [] { return QDBusConnection(QStringLiteral("never connected")); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        opened_.clear();
        reveal(c.connection());
        ASSERT_TRUE(testing::waitUntil([&] { return !opened_.isEmpty(); }, 10s));
        EXPECT_EQ(opened_, QList<QUrl>{folder});
    }
}

} // namespace
} // namespace lumatra
