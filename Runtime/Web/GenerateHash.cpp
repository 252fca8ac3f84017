/*
 * Hashes the bytes in one OpenSSL call and returns the digest as text; an empty string means the
 * hashing failed.
 */
#include "Runtime/Web/GenerateHash.h"

#include <openssl/evp.h>

#include <cstdint>

#include "Runtime/Core/Strings/StringUtility.h"

std::string GenerateHash(const void* bytes, size_t length)
{
    uint8_t digest[EVP_MAX_MD_SIZE];
    unsigned int digestLength = 0;
    // Gives a null pointer a valid address; the length must then be 0.
    static const uint8_t kNoBytes = 0;
    if (EVP_Digest(bytes != nullptr ? bytes : &kNoBytes, length, digest, &digestLength, EVP_sha1(), nullptr) != 1 ||
        digestLength != 20)
        return std::string();
    return SHA1ToString(digest);
}
