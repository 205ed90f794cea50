#pragma once

#include <QImage>
#include <optional>

namespace moye {

// Tells a real clipboard change from a repeated notice. Some desktops announce the same
// clipboard again (a Wayland compositor re-offers it whenever the window gets the
// keyboard focus); only a picture other than the one pasted last is new.
class ClipboardMonitor {
public:
    bool isNew(const QImage& picture) const;
    void pasted(const QImage& picture);

private:
    std::optional<size_t> last_;  // fingerprint of the picture pasted last
};

// A fingerprint of the picture's size, format and pixels.
size_t pictureFingerprint(const QImage& picture);

}  // namespace moye
