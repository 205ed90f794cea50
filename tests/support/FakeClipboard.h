/*
 * Keeps a picture and a text in memory in place of the system clipboard and emits changed() after
 * each copy.
 */
#pragma once

#include "platform/Clipboard.h"
#include "platform/Error.h"

namespace moye::test {

// A clipboard held open by another program for the next `busyReads` readings.
class FakeClipboard final : public Clipboard {
public:
    // Only image() counts this down: with 2, two calls throw and the third returns the picture.
    int busyReads = 0;
    std::optional<QImage> picture;
    QString content;

    void copyImage(const QImage& image) {
        picture = image;
        Q_EMIT changed();
    }
    void copyText(const QString& text) {
        // Cleared before changed() goes out, so a listener that asks hasImage() already gets
        // false.
        picture.reset();
        content = text;
        Q_EMIT changed();
    }

    std::optional<QImage> image() override {
        if (busyReads > 0) {
            --busyReads;
            throw Error(QStringLiteral("clipboard busy"));
        }
        return picture;
    }
    bool hasImage() override { return picture.has_value(); }
    QString text() override { return content; }
    void setImage(const QImage& image) override { copyImage(image); }
    void setText(const QString& text) override { copyText(text); }
};

}  // namespace moye::test
