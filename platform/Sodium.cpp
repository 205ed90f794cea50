/*
 * Loads libsodium on the first call to get(), looks up the functions by name and hands out one
 * shared table of pointers, or null for the rest of the run if a step failed.
 */
#include "platform/Sodium.h"

#include <QLibrary>
#include <mutex>
#include <type_traits>

using namespace Qt::Literals::StringLiterals;

namespace moye {

const Sodium* Sodium::get() {
    static std::once_flag once;
    static Sodium sodium;
    static bool ready = false;
    std::call_once(once, [] {
        QLibrary library(u"sodium"_s, 23);  // never unloaded: keys and threads use it
        auto resolve = [&](auto& function, const char* name) {
            function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
                library.resolve(name));
            return function != nullptr;
        };
        int (*init)() = nullptr;
        Sodium loaded;
        // The && chain stops at the first missing symbol, so init() is called only when it was
        // found. sodium_init returns 1 if already initialised, hence >= 0.
        ready = resolve(init, "sodium_init") && resolve(loaded.randomBytes, "randombytes_buf") &&
                resolve(loaded.aeadEncrypt, "crypto_aead_xchacha20poly1305_ietf_encrypt") &&
                resolve(loaded.aeadDecrypt, "crypto_aead_xchacha20poly1305_ietf_decrypt") &&
                resolve(loaded.signVerifyDetached, "crypto_sign_verify_detached") && init() >= 0;
        if (ready)
            sodium = loaded;
    });
    return ready ? &sodium : nullptr;
}

}  // namespace moye
