/*
 * Forwards reads and writes to Qt's application clipboard and relays its dataChanged signal as
 * changed(), so a QGuiApplication must exist before a SystemClipboard is built.
 */
#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

namespace moye {

SystemClipboard::SystemClipboard(QObject* parent) : Clipboard(parent) {
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &Clipboard::changed);
}

bool SystemClipboard::hasImage() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // mimeData() may return null, which counts as no image.
    return data && data->hasImage();
}

std::optional<QImage> SystemClipboard::image() {
    if (!hasImage())
        return std::nullopt;
    QImage image = QGuiApplication::clipboard()->image();
    // Data can be offered as an image and still yield none; callers then get nullopt rather than a
    // null QImage.
    if (image.isNull())
        return std::nullopt;
    return image;
}

QString SystemClipboard::text() {
    return QGuiApplication::clipboard()->text();
}

void SystemClipboard::setImage(const QImage& image) {
    QGuiApplication::clipboard()->setImage(image);
}

void SystemClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

}  // namespace moye
