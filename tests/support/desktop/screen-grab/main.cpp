// Saves the X screen named by DISPLAY as a PNG file, as a user would see it:
// `screen-grab FILE.png`. Exit status 1 when it could not grab or write.
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: screen-grab FILE.png\n", stderr);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    QGuiApplication app(argc, argv);
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen || !screen->grabWindow(0).save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fputs("screen-grab: could not grab the screen\n", stderr);
        return 1;
    }
    return 0;
}
