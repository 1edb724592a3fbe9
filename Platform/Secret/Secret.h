#pragma once
// Protection of saved passwords for the current user.
//
// Contract:
// - Protect(plain) encrypts with libsodium crypto_secretbox under the user's key and returns
//   "ovp1:" + base64(nonce + ciphertext). Every call uses a fresh random nonce, so protecting the
//   same password twice gives two different texts.
// - The key is 32 random bytes in $XDG_CONFIG_HOME/orvanta/secret.key (~/.config when the
//   variable is unset). It is created on first use with mode 0600 in a folder of mode 0700; an
//   existing key is never replaced (that would make every saved password unreadable). A key path
//   that is not a regular file (a FIFO, a device) is refused with ESecretError without blocking.
// - A text is protected only when it decrypts under the user's key (IsProtected). Unprotect(text):
//   a protected text is decrypted; any other text is a plain password from an older settings file
//   and is returned as it is (the caller writes it back protected), also when it happens to start
//   with "ovp1:". Only a text shaped exactly like Protect's output (the prefix, then canonical
//   base64 of at least a nonce and a tag) that does not decrypt (another user's key, damaged
//   text) raises ESecretError, whose message never contains the text or the password.
// - ProtectPasswordItems / UnprotectPasswordItems apply the same to the values of the password
//   items (a key containing "password" or "pwd", any case) of a "key=value;..." connection
//   string, leaving every other item as written. ProtectPasswordItems protects every non-empty
//   value that is not protected by the rule above.
#include "Platform/Core/Exception.h"

#include <QString>

ORVANTA_EXCEPTION_CLASS(ESecretError, Exception)

namespace Secret {

inline constexpr const char* ProtectedPrefix = "ovp1:";

QString Protect(const QString& plain);
QString Unprotect(const QString& text);
bool IsProtected(const QString& text);

// The key file of the current user (not created by this call).
QString KeyFilePath();

// True when the connection-string item key names a password.
bool IsPasswordKey(const QString& key);
QString ProtectPasswordItems(const QString& connectionString);
QString UnprotectPasswordItems(const QString& connectionString);

} // namespace Secret
