// The embedded recognition service as a plug-in module: the program opens it on first
// use (net/ModuleService), so its libraries are not loaded before the window shows.
#include "engine/LocalOcrService.h"

#include <QtGlobal>

extern "C" Q_DECL_EXPORT moye::LocalService* moye_create_local_service() {
    return new moye::LocalOcrService();
}
