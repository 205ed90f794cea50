#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <optional>

namespace moye {

// The clipboard, behind a seam: another program may hold it open (a read then fails
// and is tried again), and tests make it fail on purpose.
class Clipboard : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The picture on the clipboard; nullopt when it holds none. Throws moye::Error when
    // the clipboard cannot be read.
    virtual std::optional<QImage> image() = 0;
    virtual bool hasImage() = 0;
    virtual QString text() = 0;
    virtual void setImage(const QImage& image) = 0;
    virtual void setText(const QString& text) = 0;

Q_SIGNALS:
    void changed();  // new contents, from any program
};

// The desktop's clipboard.
class SystemClipboard final : public Clipboard {
    Q_OBJECT

public:
    explicit SystemClipboard(QObject* parent = nullptr);
    std::optional<QImage> image() override;
    bool hasImage() override;
    QString text() override;
    void setImage(const QImage& image) override;
    void setText(const QString& text) override;
};

}  // namespace moye
