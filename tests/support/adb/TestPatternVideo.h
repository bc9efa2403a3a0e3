#pragma once

#include <QByteArray>
#include <QList>

namespace lumatra::testing {

// A phone screen's video as the scrcpy server sends it: H.264 packets cut
// from a stream that Debian's ffmpeg encodes from its SMPTE colour bars
// (seven vertical bars, 75 % grey to blue, across the upper two thirds).
struct TestPatternVideo {
    struct Packet {
        QByteArray data;
        bool config = false; // the parameter sets, sent before the first frame
        bool key = false;
    };

    int width = 0;
    int height = 0;
    int framesPerSecond = 10;
    QList<Packet> packets; // the config packet first, then one per frame

    // Encodes `frames` frames of `width` x `height` (a key frame every
    // `framesPerSecond`, so the clip loops from its start). Throws
    // std::runtime_error when ffmpeg is missing or fails.
    static TestPatternVideo make(int width, int height, int frames = 20);
    // Cuts an Annex B stream into packets: the SPS and PPS as one config
    // packet, then one packet per coded picture with the units before it.
    static QList<Packet> packetsOf(const QByteArray& annexB);

    // The colour bars from left to right, as (r, g, b).
    static const QList<QList<int>>& barColours();
};

} // namespace lumatra::testing
