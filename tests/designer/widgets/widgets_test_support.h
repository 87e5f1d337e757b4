// Helpers of the widget tests: where screenshots go and how pixels are read back.
#pragma once

#include <QDir>
#include <QImage>
#include <QString>

// Saves an image as PNG under the build's screenshot folder and returns its path.
inline QString SaveScreenshot(const QImage& image, const QString& name) {
    QDir dir(QStringLiteral(TESSALY_SCREENSHOT_DIR));
    dir.mkpath(QStringLiteral("."));
    const QString path = dir.filePath(name + QStringLiteral(".png"));
    image.save(path, "PNG");
    return path;
}

// A white RGB32 canvas.
inline QImage WhiteCanvas(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

inline QRgb PixelAt(const QImage& image, int x, int y) { return image.pixel(x, y) | 0xFF000000u; }
