#pragma once

#include "engine/TesseractEngine.h"

#include <QStringList>
#include <map>
#include <memory>
#include <mutex>

namespace moye {

// Tesseract engines by language set ("chi_tra", "chi_sim+eng"), each created on its first
// use and reused; an engine serves one recognition at a time. A model loading for one
// language set holds up no other's recognitions. Thread-safe.
class TesseractPool {
public:
    // Throws moye::Error when the language data cannot be loaded (and tries again on the
    // next call).
    Recognition recognize(const QString& languages, const QImage& grey,
                          TesseractEngine::Layout layout);
    // The languages whose data is installed, looked up once.
    const QStringList& installed();

private:
    struct Slot {
        std::mutex mutex;  // held while the engine loads or reads
        std::unique_ptr<TesseractEngine> engine;
    };
    Slot& slot(const QString& languages);

    std::mutex slotsMutex_;  // guards the map only, never a load or a reading
    std::map<QString, std::unique_ptr<Slot>> slots_;
    std::once_flag installedOnce_;
    QStringList installed_;
};

}  // namespace moye
