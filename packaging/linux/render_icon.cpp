// Renders the application icon's vector drawing into the PNG sizes of the desktop icon theme,
// so that every installed size comes from one drawing at build time.
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>
#include <cstdio>

// Loads the SVG once, then takes the size arguments in turn: each is checked, painted into a fresh
// square image and saved as a PNG. The exit status is 2 for bad arguments and 1 when the drawing
// cannot be read or a picture cannot be written. The first failure ends the run, and pictures
// already saved for earlier sizes stay on disk.
int main(int argc, char *argv[])
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s <icon.svg> <output folder> <icon name> <size>...\n",
                     argv[0]);
        return 2;
    }
    const QString svgPath = QString::fromLocal8Bit(argv[1]);
    const QString outRoot = QString::fromLocal8Bit(argv[2]);
    const QString name = QString::fromLocal8Bit(argv[3]);
    QSvgRenderer renderer(svgPath);
    if (!renderer.isValid()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    for (int i = 4; i < argc; ++i) {
        bool ok = false;
        const int size = QByteArray(argv[i]).toInt(&ok);
        if (!ok || size <= 0 || size > 4096) {
            std::fprintf(stderr, "bad icon size: %s\n", argv[i]);
            return 2;
        }
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels; without the fill, areas the drawing leaves open
        // would show garbage.
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(0, 0, size, size));
        painter.end();
        // The theme's layout: <size>x<size>/apps/<name>.png
        const QString dir = QStringLiteral("%1/%2x%2/apps").arg(outRoot).arg(size);
        const QString file = QStringLiteral("%1/%2.png").arg(dir, name);
        // mkpath also succeeds when the folder already exists, so a repeated run simply overwrites
        // the pictures.
        if (!QDir().mkpath(dir) || !image.save(file, "PNG")) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(file));
            return 1;
        }
    }
    return 0;
}
