/*
 * Encrypts passwords under a per-user key kept in a file, and rewrites the password values inside
 * connection strings. Protect and Classify both get the key from UserKey, which reads the key file
 * or creates it when it does not exist. Classify sorts a stored text into plain, protected or
 * unreadable, and IsProtected, Unprotect and the connection-string functions act on that verdict.
 * Connection strings go through MapPasswordItems, which cuts them into items and splices new
 * values into a copy of the text. The key is read afresh on each use, and Protect and Classify
 * wipe their copy afterwards.
 */
#include "Platform/Secret/Secret.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Secret {
namespace {

constexpr const char* KeyFolderName = "orvanta";
constexpr const char* KeyFileName = "secret.key";

// sodium_init must run before the random and secretbox calls, so UserKey, which both Protect and
// Classify use, calls this first. The static keeps the first result: a failure is thrown again on
// later calls, and 1 (already initialised) counts as success.
void EnsureSodium() {
    static const int rc = sodium_init();
    if (rc < 0)
        throw ESecretError(QStringLiteral("暗号ライブラリを初期化できません。"));
}

// Takes the error as a parameter so that a caller can save errno before calls such as close or
// unlink overwrite it.
QString SystemError(int err) {
    return QString::fromLocal8Bit(std::strerror(err));
}

QString KeyFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QLatin1Char('/') +
           QLatin1String(KeyFolderName);
}

// Reads an existing key; false when the file does not exist.
bool ReadKey(const QString& path, QByteArray& key) {
    const QByteArray native = QFile::encodeName(path);
    // O_NONBLOCK so that a FIFO in the key's place does not wait for a writer; it is refused below.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        // A missing file alone is answered with false, which lets UserKey create a key. Other
        // errors, such as a denied permission, throw, because a key may exist there.
        if (errno == ENOENT)
            return false;
        throw ESecretError(QStringLiteral("鍵ファイルを読めません: %1 (%2)").arg(path, SystemError(errno)));
    }
    struct stat kind {};
    // The check is made on the open descriptor, so the file examined is the one read below.
    if (::fstat(fd, &kind) != 0 || !S_ISREG(kind.st_mode)) {
        ::close(fd);
        throw ESecretError(QStringLiteral("鍵ファイルが通常のファイルではありません: %1").arg(path));
    }
    // Non-blocking mode was needed for the open alone; the reads below expect ordinary blocking
    // behaviour.
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0)
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    // One byte more than a key, so that a file that is too long shows: 33 bytes or more give got =
    // 33, not 32. A full buffer asks read for 0 bytes, which ends the loop.
    key.resize(crypto_secretbox_KEYBYTES + 1);
    ssize_t got = 0;
    ssize_t n;
    while ((n = ::read(fd, key.data() + got, key.size() - got)) > 0)
        got += n;
    // Saved here because fstat, fchmod and close may change errno; used when the last read failed.
    const int readErr = errno;
    // A key readable by others is tightened rather than refused: the file is the user's own.
    struct stat st {};
    // 077 covers the group and other bits: mode 0644 leaves 044, so the file is set to 0600.
    if (::fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        ::fchmod(fd, S_IRUSR | S_IWUSR);
    ::close(fd);
    if (n < 0)
        throw ESecretError(QStringLiteral("鍵ファイルを読めません: %1 (%2)").arg(path, SystemError(readErr)));
    // Too short and too long are both errors. No new key is made here, since values saved under
    // the old one would become unreadable.
    if (got != static_cast<ssize_t>(crypto_secretbox_KEYBYTES))
        throw ESecretError(QStringLiteral("鍵ファイルが壊れています: %1").arg(path));
    key.resize(crypto_secretbox_KEYBYTES);
    return true;
}

// Creates the key file without ever replacing one that another process made meanwhile: the key
// is written to a private temporary file and hard-linked into place.
QByteArray CreateKey(const QString& path) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        throw ESecretError(QStringLiteral("鍵フォルダを作成できません: %1").arg(folder));
    ::chmod(QFile::encodeName(folder).constData(), S_IRWXU);

    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), key.size());

    // mkstemp replaces the X's in place, so tmpl then holds the real name for link and unlink. The
    // file sits in the key's own folder because a hard link cannot cross file systems.
    QByteArray tmpl = QFile::encodeName(folder + QStringLiteral("/.secret.key.XXXXXX"));
    const int fd = ::mkstemp(tmpl.data());
    if (fd < 0)
        throw ESecretError(
            QStringLiteral("鍵ファイルを作成できません: %1 (%2)").arg(path, SystemError(errno)));
    ::fchmod(fd, S_IRUSR | S_IWUSR);
    // A short write counts as a failure. fsync comes before the link, so the final name is not
    // given to a key still waiting to reach the disk.
    const bool written =
        ::write(fd, key.constData(), key.size()) == static_cast<ssize_t>(key.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        const int err = errno;
        ::unlink(tmpl.constData());
        throw ESecretError(QStringLiteral("鍵ファイルを作成できません: %1 (%2)").arg(path, SystemError(err)));
    }
    // link fails with EEXIST when the name is taken, where rename would replace the other key.
    const int linked = ::link(tmpl.constData(), QFile::encodeName(path).constData());
    const int linkErr = errno;
    ::unlink(tmpl.constData());
    sodium_memzero(key.data(), key.size());
    // EEXIST is no error here: another process created its key first, and that one is used.
    if (linked != 0 && linkErr != EEXIST)
        throw ESecretError(
            QStringLiteral("鍵ファイルを作成できません: %1 (%2)").arg(path, SystemError(linkErr)));
    // The key is read back instead of returning the one made here. When two processes race, both
    // end up with the key that was linked first and can decrypt each other's values.
    QByteArray stored;
    if (!ReadKey(path, stored))
        throw ESecretError(QStringLiteral("鍵ファイルを作成できません: %1").arg(path));
    return stored;
}

QByteArray UserKey() {
    EnsureSodium();
    const QString path = KeyFilePath();
    QByteArray key;
    if (ReadKey(path, key))
        return key;
    return CreateKey(path);
}

ESecretError UnreadableError() {
    return ESecretError(QStringLiteral("保存されたパスワードを復号できません。別のユーザーの設定か、値が壊れ"
                                       "ています。パスワードを設定し直してください。"));
}

} // namespace

QString KeyFilePath() {
    return KeyFolder() + QLatin1Char('/') + QLatin1String(KeyFileName);
}

namespace {

enum class TStored { Plain, Protected, Unreadable };

// What a stored value is. Only a value that decrypts under the user's key is protected. A value
// with the prefix that is not even shaped like our output (base64 of a nonce, a tag and the
// message) is a plain password that happens to start that way; one shaped like it that does not
// decrypt was protected under another key or damaged.
TStored Classify(const QString& text, QString* plain) {
    if (!text.startsWith(QLatin1String(ProtectedPrefix)))
        return TStored::Plain;
    const QByteArray encoded = text.mid(int(std::strlen(ProtectedPrefix))).toLatin1();
    // toLatin1 puts a substitute in place of characters it cannot hold, so such a text no longer
    // equals the original.
    if (QString::fromLatin1(encoded) != text.mid(int(std::strlen(ProtectedPrefix))))
        return TStored::Plain; // not Latin-1, so not base64
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    // The smallest box is a 24-byte nonce plus a 16-byte tag, 40 bytes, which is what an empty
    // password gives. Encoding again must reproduce the text exactly, so base64 without its
    // padding, for example, counts as plain.
    if (!decoded || decoded.decoded.size() < int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) ||
        decoded.decoded.toBase64() != encoded)
        return TStored::Plain;
    const QByteArray& box = decoded.decoded;
    // Fetched after the shape tests, so classifying an ordinary plain password neither reads nor
    // creates the key file.
    QByteArray key = UserKey();
    const auto* nonce = reinterpret_cast<const unsigned char*>(box.constData());
    // The box is nonce, then tag and ciphertext. A password of 8 UTF-8 bytes gives a box of 48,
    // cipherLen 24 and a message of 8.
    const qsizetype cipherLen = box.size() - crypto_secretbox_NONCEBYTES;
    QByteArray message(cipherLen - crypto_secretbox_MACBYTES, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(message.data()),
                                              nonce + crypto_secretbox_NONCEBYTES, cipherLen, nonce,
                                              reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), key.size());
    if (rc != 0)
        return TStored::Unreadable;
    // IsProtected passes null because it needs the verdict alone.
    if (plain)
        *plain = QString::fromUtf8(message);
    sodium_memzero(message.data(), message.size());
    return TStored::Protected;
}

} // namespace

bool IsProtected(const QString& text) {
    return Classify(text, nullptr) == TStored::Protected;
}

// Encrypts whatever it is given, also a text that is already protected; ProtectPasswordItems tests
// for that first.
QString Protect(const QString& plain) {
    QByteArray key = UserKey();
    const QByteArray message = plain.toUtf8();
    QByteArray box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + message.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A nonce must not repeat under the same key. It is no secret and travels in front of the
    // ciphertext, where Classify finds it.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(message.constData()), message.size(), nonce,
                          reinterpret_cast<const unsigned char*>(key.constData()));
    sodium_memzero(key.data(), key.size());
    return QLatin1String(ProtectedPrefix) + QString::fromLatin1(box.toBase64());
}

QString Unprotect(const QString& text) {
    QString plain;
    switch (Classify(text, &plain)) {
    case TStored::Plain:
        return text;
    case TStored::Protected:
        return plain;
    case TStored::Unreadable:
        break;
    }
    throw UnreadableError();
}

// ---- connection strings ----

namespace {

// Holds positions in the original string, so that MapPasswordItems can replace a value and copy
// the rest untouched. End and ValueEnd are exclusive.
struct Item {
    qsizetype Start = 0; // the item's text, without the separating ';'
    qsizetype End = 0;
    QString Key;               // trimmed
    qsizetype ValueStart = -1; // raw value text (with quotes), -1 without '='
    qsizetype ValueEnd = -1;
};

// Splits at ';' outside quoted values ("..." with "" doubled, '...' with '' doubled, {...}).
QList<Item> SplitItems(const QString& s) {
    QList<Item> items;
    qsizetype i = 0;
    const qsizetype n = s.size();
    // The <= yields a last item even when nothing follows: "a=1;" gives the item "a" and an empty
    // one without a value, which MapPasswordItems passes over.
    while (i <= n) {
        Item item;
        item.Start = i;
        while (i < n && s[i] != QLatin1Char('=') && s[i] != QLatin1Char(';'))
            ++i;
        item.Key = s.mid(item.Start, i - item.Start).trimmed();
        if (i < n && s[i] == QLatin1Char('=')) {
            ++i;
            item.ValueStart = i;
            while (i < n && s[i].isSpace())
                ++i;
            if (i < n && (s[i] == QLatin1Char('"') || s[i] == QLatin1Char('\''))) {
                const QChar q = s[i++];
                while (i < n) {
                    if (s[i] == q) {
                        // A doubled quote is part of the value: in pwd="a"";b" the pair is skipped
                        // together, so the ';' after it does not end the item.
                        if (i + 1 < n && s[i + 1] == q) {
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    ++i;
                }
            } else if (i < n && s[i] == QLatin1Char('{')) {
                while (i < n && s[i] != QLatin1Char('}'))
                    ++i;
                if (i < n)
                    ++i;
            }
            // Text between a closing quote and the next ';' still belongs to the raw value. A
            // quote that is never closed has already run to the end of the string.
            while (i < n && s[i] != QLatin1Char(';'))
                ++i;
            item.ValueEnd = i;
        }
        item.End = i;
        items.append(item);
        ++i; // past ';' (or past the end)
    }
    return items;
}

// Strips the outer pair when both ends match, and undoubles inner quotes: "a""b" becomes a"b.
// Other text comes back merely trimmed.
QString Unquote(const QString& raw) {
    const QString v = raw.trimmed();
    if (v.size() >= 2) {
        const QChar q = v.front();
        if ((q == QLatin1Char('"') || q == QLatin1Char('\'')) && v.back() == q) {
            QString inner = v.mid(1, v.size() - 2);
            inner.replace(QString(2, q), QString(q));
            return inner;
        }
        if (q == QLatin1Char('{') && v.back() == QLatin1Char('}'))
            return v.mid(1, v.size() - 2);
    }
    return v;
}

// The counterpart of Unquote, so that a decrypted password survives the next split: a;b becomes
// "a;b", and an inner double quote is doubled.
QString QuoteIfNeeded(const QString& value) {
    const bool needs = value.contains(QLatin1Char(';')) || value.contains(QLatin1Char('"')) ||
                       value.contains(QLatin1Char('\'')) || value.startsWith(QLatin1Char('{')) ||
                       (!value.isEmpty() && (value.front().isSpace() || value.back().isSpace()));
    if (!needs)
        return value;
    QString v = value;
    v.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + v + QLatin1Char('"');
}

// map returns false to leave an item exactly as written. For server=x;pwd=abc;db=y the value spans
// 13 to 16: the first 13 characters are copied, the replacement is added, and the tail from 16
// follows.
template <class F> QString MapPasswordItems(const QString& s, F&& map) {
    const QList<Item> items = SplitItems(s);
    QString out;
    qsizetype copied = 0;
    for (const Item& item : items) {
        if (item.ValueStart < 0 || !IsPasswordKey(item.Key))
            continue;
        const QString raw = s.mid(item.ValueStart, item.ValueEnd - item.ValueStart);
        QString replacement;
        if (!map(Unquote(raw), replacement))
            continue;
        out += s.mid(copied, item.ValueStart - copied);
        out += replacement;
        copied = item.ValueEnd;
    }
    out += s.mid(copied);
    return out;
}

} // namespace

bool IsPasswordKey(const QString& key) {
    return key.contains(QLatin1String("password"), Qt::CaseInsensitive) ||
           key.contains(QLatin1String("pwd"), Qt::CaseInsensitive);
}

QString ProtectPasswordItems(const QString& connectionString) {
    return MapPasswordItems(connectionString, [](const QString& value, QString& out) {
        // Anything that does not decrypt is protected, a plain password that starts like a
        // protected one included.
        if (value.isEmpty() || IsProtected(value))
            return false;
        // Needs no quoting: the prefix and base64 contain no ';', quote, brace or space, and a
        // padding '=' is harmless because the key ended at the first '='.
        out = Protect(value);
        return true;
    });
}

QString UnprotectPasswordItems(const QString& connectionString) {
    return MapPasswordItems(connectionString, [](const QString& value, QString& out) {
        QString plain;
        const TStored kind = Classify(value, &plain);
        if (kind == TStored::Plain)
            return false;
        // One unreadable value fails the whole string, so a caller does not get a connection
        // string with ciphertext as its password.
        if (kind == TStored::Unreadable)
            throw UnreadableError();
        out = QuoteIfNeeded(plain);
        return true;
    });
}

} // namespace Secret
