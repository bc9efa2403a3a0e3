// OURS: from starting avahi-publish in the phone namespace of an Avahi lab
// until BonjourDiscovery, browsing in the desk namespace, lists the service
// with its IPv4 address. REF: the same until a running `avahi-browse -r -p`
// in the desk prints the resolved IPv4 address.
//
// Both browse all the time and every publication is timed by both, each
// with a fresh instance name after the previous one is gone. How long a
// publication takes to show up at all varies by 100-200 ms from one run to
// the next (in runs of a few alike), far more than the browsers differ, so
// runs that alternated between the two would mostly compare publications;
// timing the same publication with both compares the browsers.
#include "Comparison.h"
#include "discovery/BonjourDiscovery.h"
#include "support/avahi/AvahiLab.h"
#include "support/base/EventLoopWait.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>

using namespace lumatra;
using namespace std::chrono_literals;
using Instant = std::chrono::steady_clock::time_point;

namespace {

// `avahi-browse -p` lines: "=;IFACE;PROTO;NAME;TYPE;DOMAIN;HOST;ADDRESS;PORT;TXT"
// once resolved, "-;IFACE;PROTO;NAME;TYPE;DOMAIN" once removed.
class ReferenceBrowser {
public:
    explicit ReferenceBrowser(QString host)
        : host_(std::move(host))
    {
    }

    void take(const QByteArray& chunk)
    {
        pending_ += chunk;
        for (qsizetype end; (end = pending_.indexOf('\n')) >= 0; pending_.remove(0, end + 1)) {
            const QList<QByteArray> fields = pending_.left(end).split(';');
            if (fields.size() < 4)
                continue;
            const QString name = QString::fromUtf8(fields[3]);
            if (fields[0] == "=" && fields.size() >= 8 && QString::fromUtf8(fields[7]) == host_) {
                if (!resolved_.count(name))
                    resolved_[name] = std::chrono::steady_clock::now();
                present_.insert(name);
            } else if (fields[0] == "-") {
                present_.erase(name);
            }
        }
    }

    std::optional<Instant> resolvedAt(const QString& name) const
    {
        const auto it = resolved_.find(name);
        return it == resolved_.end() ? std::nullopt : std::optional(it->second);
    }
    bool lists(const QString& name) const { return present_.count(name) > 0; }

private:
    QString host_;
    QByteArray pending_;
    std::map<QString, Instant> resolved_;
    std::set<QString> present_;
};

bool lists(const BonjourDiscovery& discovery, const QString& name, const QString& address)
{
    for (const auto& service : discovery.discovered()) {
        if (service.name == name && (address.isEmpty() || service.address == address))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QLoggingCategory::setFilterRules(QStringLiteral("lumatra.connection.info=false"));
    const int runs = argc > 1 ? std::max(10, std::atoi(argv[1])) : 12;
    if (const auto reason = testing::AvahiLab::unavailableReason()) {
        std::printf("discovery: skipped, %s\n", qPrintable(*reason));
        return 0;
    }

    try {
        // Declared before what reports into them, so they outlive it.
        std::map<QString, Instant> oursResolved;
        QString watched;
        QString watchedAddress;
        std::optional<ReferenceBrowser> reference;

        testing::AvahiLab lab;
        const int phone = lab.addPhone();
        lab.startDesk();
        const QString type = WirelessService::connection;
        const QString host = lab.phoneHost(phone);

        BonjourDiscovery ours(Clock::system(), lab.deskBus());
        QObject::connect(&ours, &BonjourDiscovery::discoveredChanged, [&] {
            if (!watched.isEmpty() && !oursResolved.count(watched) &&
                lists(ours, watched, watchedAddress))
                oursResolved[watched] = std::chrono::steady_clock::now();
        });
        ours.start();

        reference.emplace(host);
        const QStringList arguments{QStringLiteral("-r"), QStringLiteral("-p"), type};
        lab.runInDesk(QStringLiteral("avahi-browse"), arguments,
                      [&](const QByteArray& chunk) { reference->take(chunk); });

        bench::Comparison comparison("discovery");
        auto measure = [&](const QString& name, quint16 port) {
            watched = name;
            watchedAddress = QStringLiteral("%1:%2").arg(host).arg(port);
            const Instant begin = std::chrono::steady_clock::now();
            const int publisher = lab.startPublishing(phone, name, type, port);
            const bool seen = testing::waitUntil(
                [&] { return oursResolved.count(name) && reference->resolvedAt(name); }, 20s);
            if (!seen)
                throw std::runtime_error(name.toStdString() + " was not resolved by both");
            auto since = [&](Instant end) {
                return std::chrono::duration<double, std::milli>(end - begin).count();
            };
            comparison.addOurs(since(oursResolved.at(name)));
            comparison.addReference(since(*reference->resolvedAt(name)));
            // The next run starts on a quiet network: both have seen the goodbye.
            lab.end(publisher);
            testing::waitUntil([&] { return !lists(ours, name, {}) && !reference->lists(name); },
                               20s);
        };

        // One round unmeasured, so that both find the phone's host records cached.
        measure(QStringLiteral("bench-warm-up"), 41999);
        comparison = bench::Comparison("discovery");
        for (int run = 0; run < runs; ++run)
            measure(QStringLiteral("bench-%1").arg(run), static_cast<quint16>(42000 + run));
        ours.stop();
        comparison.report();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "discovery: %s\n", error.what());
        return 1;
    }
    return 0;
}
