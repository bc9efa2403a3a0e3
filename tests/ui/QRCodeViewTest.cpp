#include "support/base/EventLoopWait.h"
#include "support/base/QtPrinting.h"
#include "tools/adb/PairingQRCode.h"
#include "tools/process/CommandExecution.h"
#include "tools/process/ToolEnvironment.h"
#include "ui/QRCodeView.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace lumatra {
namespace {

using namespace std::chrono_literals;

// What a scanner reads off `image`; none when zbarimg finds no code.
std::optional<QString> scanned(const QImage& image)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("code.png"));
    if (!image.save(file))
        return std::nullopt;
    const QStringList arguments{QStringLiteral("--raw"), QStringLiteral("-q"), file};
    const auto outcome =
        testing::runToEnd(CommandExecution::run(QStringLiteral("/usr/bin/zbarimg"), arguments,
                                                processEnvironment(), std::nullopt, 20s),
                          30s);
    if (!outcome || !outcome->succeeded() || outcome->get().status != 0)
        return std::nullopt;
    // The decoded text is its last line; zbar may complain about D-Bus before it.
    const QStringList lines = outcome->get().output.split(u'\n', Qt::SkipEmptyParts);
    return lines.isEmpty() ? std::nullopt : std::optional(lines.last());
}

TEST(QRCodeView, RendersACodeAScannerReadsBack)
{
    if (!QFileInfo(QStringLiteral("/usr/bin/zbarimg")).isExecutable())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    const QString payload = PairingQRCode{"ADB_WIFI_k3j9x0q2mz", "Ab3dE5gH7jK9mN1p"}.payload();
    for (int side : {100, 177, 300}) {
        SCOPED_TRACE(side);
        const QImage image = QRCodeView::render(payload, side);
        ASSERT_FALSE(image.isNull());
        EXPECT_LE(image.width(), side);
        EXPECT_EQ(scanned(image), payload);
    }
    EXPECT_EQ(scanned(QRCodeView::render(R"(WIFI:T:ADB;S:a\;b;P:c\:d;;)", 200)),
              R"(WIFI:T:ADB;S:a\;b;P:c\:d;;)");
}

TEST(QRCodeView, ModulesAreWholePixelsWithoutSmoothing)
{
    const QImage image = QRCodeView::render(PairingQRCode::random().payload(), 250);
    ASSERT_FALSE(image.isNull());
    ASSERT_EQ(image.width(), image.height());
    // The top-left finder pattern's outer ring starts after 4 white modules:
    // its first black pixel gives the module size.
    int first = 0;
    while (first < image.width() && qGray(image.pixel(first, first)) == 255)
        ++first;
    ASSERT_EQ(first % 4, 0);
    const int module = first / 4;
    ASSERT_GE(module, 1);
    EXPECT_EQ(image.width() % module, 0);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const int gray = qGray(image.pixel(x, y));
            ASSERT_TRUE(gray == 0 || gray == 255) << "grey at " << x << "," << y;
            // Every pixel has the colour of its module's top-left pixel.
            ASSERT_EQ(gray, qGray(image.pixel(x - x % module, y - y % module)));
        }
    }
}

} // namespace
} // namespace lumatra
