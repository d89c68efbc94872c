// Passwords of the users: kept only as a salted PBKDF2-HMAC-SHA256 hash.
#pragma once

#include <QString>

// The stored form of a password: "pbkdf2-sha256$<iterations>$<salt>$<hash>"
// (salt and hash in base 64), with a fresh random salt each time.
// Throws NuvraError when the system cannot give random bytes.
QString cifrarclave(const QString &clave);

// True when clave is the password stored as almacenada (exact text, in
// time that does not depend on where the texts differ). A stored text
// that is not a hash of this form matches nothing.
bool compruebaclave(const QString &clave, const QString &almacenada);

// Widest stored form, for the width of the field that keeps it.
inline constexpr int anchoclave = 100;
