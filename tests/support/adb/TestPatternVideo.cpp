#include "TestPatternVideo.h"

#include <QProcess>
#include <QString>

#include <stdexcept>

namespace lumatra::testing {

namespace {

// Offsets of the NAL units' first bytes, after their start codes.
QList<qsizetype> unitStarts(const QByteArray& stream)
{
    QList<qsizetype> starts;
    for (qsizetype i = 0; i + 3 <= stream.size(); ++i) {
        if (stream[i] == 0 && stream[i + 1] == 0 && stream[i + 2] == 1) {
            starts.append(i + 3);
            i += 2;
        }
    }
    return starts;
}

} // namespace

QList<TestPatternVideo::Packet> TestPatternVideo::packetsOf(const QByteArray& annexB)
{
    QList<Packet> packets;
    const QList<qsizetype> starts = unitStarts(annexB);
    Packet config{{}, true, false};
    Packet pending;
    for (qsizetype n = 0; n < starts.size(); ++n) {
        // A unit begins at its start code (3 or 4 bytes) and ends where the next one's begins.
        qsizetype begin = starts[n] - 3;
        if (begin > 0 && annexB[begin - 1] == 0)
            --begin;
        qsizetype end = annexB.size();
        if (n + 1 < starts.size()) {
            end = starts[n + 1] - 3;
            if (end > 0 && annexB[end - 1] == 0)
                --end;
        }
        const QByteArray unit = annexB.mid(begin, end - begin);
        const int type = quint8(annexB[starts[n]]) & 0x1f;
        if (type == 7 || type == 8) {
            config.data += unit;
            continue;
        }
        pending.data += unit;
        if (type == 1 || type == 5) { // a coded slice ends the picture (one slice each)
            pending.key = type == 5;
            packets.append(std::exchange(pending, {}));
        }
    }
    if (!config.data.isEmpty())
        packets.prepend(config);
    return packets;
}

TestPatternVideo TestPatternVideo::make(int width, int height, int frames)
{
    TestPatternVideo video;
    video.width = width;
    video.height = height;
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"), {"-nostdin",
                                            "-v",
                                            "error",
                                            "-f",
                                            "lavfi",
                                            "-i",
                                            QStringLiteral("smptebars=size=%1x%2:rate=%3")
                                                .arg(width)
                                                .arg(height)
                                                .arg(video.framesPerSecond),
                                            "-frames:v",
                                            QString::number(frames),
                                            "-c:v",
                                            "libx264",
                                            "-preset",
                                            "ultrafast",
                                            "-tune",
                                            "zerolatency",
                                            "-threads",
                                            "1",
                                            "-bf",
                                            "0",
                                            "-g",
                                            QString::number(video.framesPerSecond),
                                            "-pix_fmt",
                                            "yuv420p",
                                            "-f",
                                            "h264",
                                            "-"});
    if (!ffmpeg.waitForFinished(60000) || ffmpeg.exitStatus() != QProcess::NormalExit ||
        ffmpeg.exitCode() != 0)
        throw std::runtime_error("ffmpeg could not encode the test pattern: " +
                                 ffmpeg.readAllStandardError().toStdString() +
                                 ffmpeg.errorString().toStdString());
    video.packets = packetsOf(ffmpeg.readAllStandardOutput());
    if (video.packets.size() < 2 || !video.packets[0].config || !video.packets[1].key)
        throw std::runtime_error("ffmpeg's test pattern has no parameter sets or key frame");
    return video;
}

const QList<QList<int>>& TestPatternVideo::barColours()
{
    static const QList<QList<int>> colours{{191, 191, 191}, {191, 191, 0}, {0, 191, 191},
                                           {0, 191, 0},     {191, 0, 191}, {191, 0, 0},
                                           {0, 0, 191}};
    return colours;
}

} // namespace lumatra::testing
