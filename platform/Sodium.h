#pragma once

#include <cstddef>

namespace moye {

// The functions of libsodium this program calls, from the library opened and initialised
// on first use: the window starts without it. Sizes and other constants still come from
// <sodium.h>.
struct Sodium {
    void (*randomBytes)(void* buffer, size_t size) = nullptr;
    int (*aeadEncrypt)(unsigned char* c, unsigned long long* clen, const unsigned char* m,
                       unsigned long long mlen, const unsigned char* ad, unsigned long long adlen,
                       const unsigned char* nsec, const unsigned char* npub,
                       const unsigned char* k) = nullptr;
    int (*aeadDecrypt)(unsigned char* m, unsigned long long* mlen, unsigned char* nsec,
                       const unsigned char* c, unsigned long long clen, const unsigned char* ad,
                       unsigned long long adlen, const unsigned char* npub,
                       const unsigned char* k) = nullptr;
    int (*signVerifyDetached)(const unsigned char* sig, const unsigned char* m,
                              unsigned long long mlen, const unsigned char* pk) = nullptr;

    // The library, opened and initialised once (thread-safe); null when it cannot be
    // opened or initialised (then nothing is sealed and no signature is valid).
    static const Sodium* get();
};

}  // namespace moye
