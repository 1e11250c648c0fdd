// Session-password proofs with OpenSSL's HMAC-SHA256 and random generator.
#include "platform/session/session_crypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/sha.h>

#include <random>
#include <stdexcept>

namespace session::crypto {

void randomBytes(uint8_t* out, size_t n)
{
    // n is narrowed to int for OpenSSL.
    if (RAND_bytes(out, int(n)) != 1) {
        // Only reached when the system has no entropy source at all; fall back rather than abort.
        std::random_device rd;
        for (size_t i = 0; i < n; ++i) out[i] = uint8_t(rd());
    }
}

uint32_t randomU32()
{
    uint32_t v = 0;
    // The four bytes are filled in place, and their order does not matter because all of them are
    // random.
    randomBytes(reinterpret_cast<uint8_t*>(&v), sizeof v);
    return v;
}

wire::Digest sha256(const uint8_t* data, size_t n)
{
    wire::Digest d{};
    SHA256(data, n, d.data());
    return d;
}

wire::Digest hmacSha256(const uint8_t* key, size_t keyLen, const uint8_t* data, size_t n)
{
    wire::Digest d{};
    unsigned int len = 0;
    // A zero-length key or message is passed as a pointer to this byte with length 0, so HMAC
    // never receives a null pointer.
    static const uint8_t kEmpty = 0;
    HMAC(EVP_sha256(), keyLen ? key : &kEmpty, int(keyLen), n ? data : &kEmpty, n, d.data(), &len);
    return d;
}

bool digestsEqual(const wire::Digest& a, const wire::Digest& b)
{
    // CRYPTO_memcmp takes the same time however many leading bytes match, so a proof check reveals
    // nothing about how close a wrong proof came.
    return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

wire::Digest sessionKey(const std::string& password, const Guid& instance)
{
    // The password is the HMAC key and the instance the data, so one password yields a different
    // key for each hosted instance.
    std::vector<uint8_t> msg = {'v', 't', '-', 's', 'e', 's', 's', 'i', 'o', 'n', '-', 'k', 'e', 'y'};
    msg.insert(msg.end(), instance.bytes.begin(), instance.bytes.end());
    return hmacSha256(reinterpret_cast<const uint8_t*>(password.data()), password.size(), msg.data(), msg.size());
}

wire::Digest joinProof(const wire::Digest& key, const wire::Nonce& nonce, const Guid& application,
                       const Guid& instance)
{
    // The nonce ties a proof to one challenge, so a proof replayed from another join fails. The
    // two GUIDs tie it to this application and instance.
    std::vector<uint8_t> msg = {'v', 't', '-', 'j', 'o', 'i', 'n'};
    msg.insert(msg.end(), nonce.begin(), nonce.end());
    msg.insert(msg.end(), application.bytes.begin(), application.bytes.end());
    msg.insert(msg.end(), instance.bytes.begin(), instance.bytes.end());
    return hmacSha256(key.data(), key.size(), msg.data(), msg.size());
}

} // namespace session::crypto
