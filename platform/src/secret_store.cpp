/*
 * Keeps named secrets base64-encoded in the Secrets section of a profile file, and PINs there as
 * salted SHA-256 hashes. setPin stores "sha256:<salt>:<digest>" through set. hasPin and pinMatches
 * read it back through get, so all three share one encoding.
 */
#include "pelmar/platform/secret_store.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/random.h>

#include "pelmar/platform/base64.h"

namespace pelmar {

namespace {

constexpr std::string_view kSection = "Secrets";
constexpr std::string_view kPinScheme = "sha256:";

std::string toHex(const unsigned char* bytes, size_t size) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
    }
    return out;
}

}  // namespace

// Hashes the salt followed by the text; SHA-256 gives 64 hex digits.
std::string saltedSha256Hex(std::string_view salt, std::string_view text) {
    std::string input = std::string(salt) + std::string(text);
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    EVP_Digest(input.data(), input.size(), digest, &size, EVP_sha256(), nullptr);
    return toHex(digest, size);
}

SecretStore::SecretStore(std::filesystem::path file) : file_(std::move(file), 0600) {}

std::optional<std::string> SecretStore::get(std::string_view name) const {
    auto stored = file_.value(kSection, name);
    if (!stored) return std::nullopt;
    return decodeBase64(*stored);
}

Status SecretStore::set(std::string_view name, std::string_view secret) const {
    return file_.write(kSection, name, encodeBase64(secret));
}

Status SecretStore::remove(std::string_view name) const { return file_.remove(kSection, name); }

Status SecretStore::setPin(std::string_view name, std::string_view pin) const {
    // An empty PIN removes the stored entry instead of hashing it.
    if (pin.empty()) return remove(name);
    // Sixteen random bytes become a 32-digit hex salt. That hex text, not the raw bytes, is what
    // gets hashed, which matches what pinMatches reads back. A short read from getrandom fails the
    // call.
    unsigned char saltBytes[16];
    if (getrandom(saltBytes, sizeof saltBytes, 0) != static_cast<ssize_t>(sizeof saltBytes))
        return Status::failure("Cannot draw a random salt for the PIN");
    std::string salt = toHex(saltBytes, sizeof saltBytes);
    return set(name, std::string(kPinScheme) + salt + ":" + saltedSha256Hex(salt, pin));
}

bool SecretStore::hasPin(std::string_view name) const {
    auto stored = get(name);
    // A secret under this name that is not a PIN hash counts as no PIN.
    return stored && stored->starts_with(kPinScheme);
}

bool SecretStore::pinMatches(std::string_view name, std::string_view candidate) const {
    auto stored = get(name);
    if (!stored || !stored->starts_with(kPinScheme)) return false;
    std::string_view rest = std::string_view(*stored).substr(kPinScheme.size());
    size_t colon = rest.find(':');
    if (colon == std::string_view::npos) return false;
    std::string expected(rest.substr(colon + 1));
    // The salt is everything between the scheme and the first ':' after it.
    std::string actual = saltedSha256Hex(rest.substr(0, colon), candidate);
    // The size check comes first because CRYPTO_memcmp compares a fixed length; its time does not
    // depend on where the digests differ.
    return expected.size() == actual.size() &&
           CRYPTO_memcmp(expected.data(), actual.data(), actual.size()) == 0;
}

}  // namespace pelmar
