/*
 * Looks up a language set's slot under the map lock, releases it, then loads and runs the engine
 * under that slot's own lock.
 */
#include "engine/TesseractPool.h"

namespace moye {

TesseractPool::Slot& TesseractPool::slot(const QString& languages) {
    std::lock_guard guard(slotsMutex_);
    std::unique_ptr<Slot>& s = slots_[languages];
    if (!s)
        s = std::make_unique<Slot>();
    // Usable after the guard is gone: slots are never erased.
    return *s;
}

Recognition TesseractPool::recognize(const QString& languages, const QImage& grey,
                                     TesseractEngine::Layout layout) {
    Slot& s = slot(languages);
    std::lock_guard guard(s.mutex);
    if (!s.engine)
        s.engine = std::make_unique<TesseractEngine>(languages);  // may throw
    return s.engine->recognize(grey, layout);
}

const QStringList& TesseractPool::installed() {
    std::call_once(installedOnce_, [this] { installed_ = TesseractEngine::installedLanguages(); });
    // Needs no lock: call_once finishes the write before any caller returns.
    return installed_;
}

}  // namespace moye
