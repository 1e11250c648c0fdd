// Random values and the keyed digests that prove knowledge of a session password without sending it.
#pragma once

#include "platform/session/session_wire.h"

#include <string>

namespace session::crypto {

// Fills with cryptographically strong random bytes.
void randomBytes(uint8_t* out, size_t n);
uint32_t randomU32();

wire::Digest sha256(const uint8_t* data, size_t n);
wire::Digest hmacSha256(const uint8_t* key, size_t keyLen, const uint8_t* data, size_t n);
bool digestsEqual(const wire::Digest& a, const wire::Digest& b);  // constant time

// Key every member derives from the password it typed: bound to the session instance, never sent.
wire::Digest sessionKey(const std::string& password, const Guid& instance);
// What a joiner sends in answer to the host's challenge.
wire::Digest joinProof(const wire::Digest& key, const wire::Nonce& nonce, const Guid& application,
                       const Guid& instance);

} // namespace session::crypto
