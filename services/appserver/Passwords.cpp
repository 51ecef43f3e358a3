/*
 * Makes and checks stored password texts with OpenSSL's PBKDF2. Both directions go through Derive:
 * HashPassword gives it a new salt and the current count, PasswordMatches the salt and count read
 * back from the stored text. As each text carries its own count, kIterations can be raised, up to
 * kMostIterations, without invalidating passwords stored earlier.
 */
#include "services/appserver/Passwords.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <optional>

#include "platform/core/Exceptions.h"
#include "platform/core/Strings.h"
#include "platform/midas/SignIn.h"

namespace appserver {

namespace {

constexpr const char* kScheme = "pbkdf2-sha256";
constexpr int kIterations = 100000;
constexpr int32_t kMostIterations = 10000000;  // a stored form cannot make a check run for ever
constexpr size_t kSaltBytes = 16, kHashBytes = 32;

std::string Derive(std::string_view password, const std::string& salt, int iterations) {
  // The string is sized first because OpenSSL writes into it and takes the output length from it.
  std::string hash(kHashBytes, '\0');
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                        reinterpret_cast<const unsigned char*>(salt.data()),
                        static_cast<int>(salt.size()), iterations, EVP_sha256(),
                        static_cast<int>(hash.size()),
                        reinterpret_cast<unsigned char*>(hash.data())) != 1)
    throw core::Exception("PBKDF2 failed");
  return hash;
}

}  // namespace

std::string HashPassword(std::string_view password) {
  std::string salt(kSaltBytes, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), static_cast<int>(salt.size())) != 1)
    throw core::Exception("No random bytes for a password salt");
  return std::string(kScheme) + "$" + std::to_string(kIterations) + "$" + midas::HexText(salt) +
         "$" + midas::HexText(Derive(password, salt, kIterations));
}

bool PasswordMatches(std::string_view stored, std::string_view password) {
  std::vector<std::string> parts = core::SplitString(stored, '$');
  int32_t iterations = 0;
  // The tests run left to right, so the parts are read only once there are exactly four.
  if (parts.size() != 4 || parts[0] != kScheme || !core::TryStrToInt(parts[1], iterations) ||
      iterations < 1 || iterations > kMostIterations)
    return false;
  std::optional<std::string> salt = midas::BytesFromHex(parts[2]),
                             expected = midas::BytesFromHex(parts[3]);
  // The comparison below reads kHashBytes from both sides, so a stored hash of another length, say
  // 31 bytes, has to be rejected first.
  if (!salt || salt->empty() || !expected || expected->size() != kHashBytes) return false;
  std::string given = Derive(password, *salt, iterations);
  return CRYPTO_memcmp(given.data(), expected->data(), kHashBytes) == 0;
}

}  // namespace appserver
