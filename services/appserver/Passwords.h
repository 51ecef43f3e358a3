#pragma once
// The passwords of users who sign in to the server program: each is kept as a salted, slow
// hash (PBKDF2-HMAC-SHA256) in the user's row, never as the password itself. The stored
// form is "pbkdf2-sha256$<iterations>$<salt hex>$<hash hex>".
#include <string>
#include <string_view>

namespace appserver {

// The stored form of a password, with a fresh random salt.
std::string HashPassword(std::string_view password);
// True when the password gives the stored hash; the hashes are compared in constant time.
// An empty or malformed stored form matches no password.
bool PasswordMatches(std::string_view stored, std::string_view password);

}  // namespace appserver
