/*
 * Checks that passwords are stored as text starting with "ovp1:" and come back unchanged, alone or
 * as items of a connection string. The key lies in a file below XDG_CONFIG_HOME, which the fixture
 * points at a temporary folder before each test and sets back afterwards. Protecting creates that
 * file when it is absent and reuses it later, so a stored value can be read only while the same
 * key is in place. Failures arrive as ESecretError, whose message must not give the value away.
 */
#include "Platform/Secret/Secret.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Every test gets its own configuration folder, so a key made by one never leaks into another.
class SecretTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        FOld = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(FDir.path()));
    }
    void TearDown() override { qputenv("XDG_CONFIG_HOME", FOld); }
    // The second folder holds no key from the first, so values protected earlier can't be
    // decrypted after this call. FOld is left alone, so TearDown still restores the right value.
    void UseOtherUser() { qputenv("XDG_CONFIG_HOME", QFile::encodeName(FOther.path())); }
    QTemporaryDir FDir;
    QTemporaryDir FOther;
    QByteArray FOld;
};

// The mask cuts the file type bits off and leaves the permissions. If stat fails, the zeroed
// struct makes the result 0.
mode_t ModeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 0777;
}

TEST_F(SecretTest, RoundTripKeepsEveryPasswordAndHidesIt) {
    const QStringList passwords = {QStringLiteral("secret"), QString(), QStringLiteral("パスワード;\"x'"),
                                   QString(300, QLatin1Char('z'))};
    for (const QString& plain : passwords) {
        SCOPED_TRACE(plain.left(20).toStdString());
        const QString stored = Secret::Protect(plain);
        EXPECT_TRUE(stored.startsWith(QStringLiteral("ovp1:")));
        EXPECT_TRUE(Secret::IsProtected(stored));
        // Every string contains the empty one, so the check would fail for the empty password.
        if (!plain.isEmpty()) {
            EXPECT_FALSE(stored.contains(plain));
        }
        EXPECT_EQ(Secret::Unprotect(stored), plain);
        EXPECT_NE(Secret::Protect(plain), stored) << "each protection takes a fresh nonce";
    }
}

TEST_F(SecretTest, KeyFileIsPrivateAndKeptAcrossCalls) {
    const QString stored = Secret::Protect(QStringLiteral("pw"));
    const QString key = Secret::KeyFilePath();
    EXPECT_EQ(key, FDir.path() + QStringLiteral("/orvanta/secret.key"));
    EXPECT_EQ(QFileInfo(key).size(), 32);
    EXPECT_EQ(ModeOf(key), mode_t(0600));
    EXPECT_EQ(ModeOf(FDir.path() + QStringLiteral("/orvanta")), mode_t(0700));
    QFile f(key);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // QFile refuses to open twice, and the second open has to start reading at the first byte
    // again.
    f.close();
    Secret::Protect(QStringLiteral("again"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before);
    EXPECT_EQ(Secret::Unprotect(stored), QStringLiteral("pw"));
}

TEST_F(SecretTest, PlainLegacyValueIsReadAsItIs) {
    EXPECT_FALSE(Secret::IsProtected(QStringLiteral("old-plain")));
    EXPECT_EQ(Secret::Unprotect(QStringLiteral("old-plain")), QStringLiteral("old-plain"));
    EXPECT_FALSE(QFileInfo::exists(Secret::KeyFilePath())) << "reading a plain value needs no key";
}

TEST_F(SecretTest, UnreadableValuesRaiseWithoutShowingThem) {
    const QString stored = Secret::Protect(QStringLiteral("hunter2"));
    QString flipped = stored;
    // An A becomes B and anything else becomes A, so the character changes in every case while the
    // length and prefix stay.
    flipped[flipped.size() - 3] =
        flipped[flipped.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
    try {
        Secret::Unprotect(flipped);
        ADD_FAILURE() << "no error";
    } catch (const ESecretError& e) {
        // The prefix is five characters long, so this looks for the payload alone.
        EXPECT_FALSE(e.Message().contains(flipped.mid(5)));
        EXPECT_FALSE(e.Message().isEmpty());
    }
    // The same value gets two answers: the question returns false, while the attempt to read it
    // raises. It is not handed back as a plain password.
    EXPECT_FALSE(Secret::IsProtected(flipped));
    EXPECT_THROW(Secret::UnprotectPasswordItems(QStringLiteral("Password=") + flipped), ESecretError);
    UseOtherUser();
    try {
        Secret::Unprotect(stored);
        ADD_FAILURE() << "another user's key decrypted the value";
    } catch (const ESecretError& e) {
        EXPECT_FALSE(e.Message().contains(QStringLiteral("hunter2")));
        EXPECT_FALSE(e.Message().contains(stored));
    }
}

TEST_F(SecretTest, PlainPasswordsThatStartLikeProtectedOnesAreProtected) {
    // A password may be anything, "ovp1:..." included: only a value that decrypts is protected.
    const QString stored = Secret::Protect(QStringLiteral("x"));
    // These carry the prefix but not a payload in the right form: nothing, foreign characters, too
    // few bytes, surplus padding, or a real value with one character added. They count as plain
    // text, unlike a well-formed value that fails to decrypt, which raises.
    const QString plains[] = {
        QStringLiteral("ovp1:"),
        QStringLiteral("ovp1:hunter2"),
        QStringLiteral("ovp1:***"),
        QStringLiteral("ovp1:AAAA"),
        QStringLiteral("ovp1:パスワード"),
        QStringLiteral("ovp1:") + QString(64, QLatin1Char('A')) + QStringLiteral("=="), // not canonical
        stored + QStringLiteral("x"),
    };
    for (const QString& plain : plains) {
        SCOPED_TRACE(plain.toStdString());
        EXPECT_FALSE(Secret::IsProtected(plain));
        EXPECT_EQ(Secret::Unprotect(plain), plain) << "read as the plain password it is";
        const QString item = Secret::ProtectPasswordItems(QStringLiteral("User ID=u;Password=") + plain);
        ASSERT_TRUE(item.startsWith(QStringLiteral("User ID=u;Password=ovp1:")));
        const QString value = item.mid(QStringLiteral("User ID=u;Password=").size());
        EXPECT_TRUE(Secret::IsProtected(value)) << "left in clear: " << item.toStdString();
        // For the bare prefix mid(5) is empty, and an empty string is found in any value.
        if (plain.size() > 5) {
            EXPECT_FALSE(value.contains(plain.mid(5))) << item.toStdString();
        }
        EXPECT_EQ(Secret::UnprotectPasswordItems(item), QStringLiteral("User ID=u;Password=") + plain);
        const QString again = Secret::Protect(plain);
        EXPECT_TRUE(Secret::IsProtected(again));
        EXPECT_EQ(Secret::Unprotect(again), plain);
    }
}

TEST_F(SecretTest, DamagedKeyFileIsRefusedAndNotReplaced) {
    // QFile creates the file but not its folder.
    QDir().mkpath(FDir.path() + QStringLiteral("/orvanta"));
    QFile f(Secret::KeyFilePath());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("short");
    f.close();
    EXPECT_THROW(Secret::Protect(QStringLiteral("x")), ESecretError);
    // The five bytes of "short" are still there, so the bad key was not overwritten with a fresh
    // one of 32 bytes. Replacing it would make values stored under the former key unreadable for
    // good.
    EXPECT_EQ(QFileInfo(Secret::KeyFilePath()).size(), 5);
}

TEST_F(SecretTest, KeyThatIsNoRegularFileIsRefusedWithoutWaiting) {
    QDir().mkpath(FDir.path() + QStringLiteral("/orvanta"));
    // Opening a FIFO for reading normally blocks until a writer appears, so a plain open would
    // hang this test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(Secret::KeyFilePath()).constData(), 0600), 0);
    EXPECT_THROW(Secret::Protect(QStringLiteral("x")), ESecretError);
    ASSERT_TRUE(QFile::remove(Secret::KeyFilePath()));
    // The pipe had to be removed first, since a link can't take a name in use. /dev/zero has no
    // end, so reading it to the end would never finish.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), Secret::KeyFilePath()));
    EXPECT_THROW(Secret::Protect(QStringLiteral("x")), ESecretError);
    EXPECT_TRUE(QFileInfo(Secret::KeyFilePath()).isSymLink()) << "never replaced";
}

TEST_F(SecretTest, ConnectionStringPasswordItemsAreProtectedAndRestored) {
    // Only the braced value comes back in another form: {x;y} is restored as "x;y", still quoted
    // because of the semicolon. In the "no password" case the text Password=b lies inside a quoted
    // Data Source and is not an item of its own.
    const struct {
        const char* name;
        QString plain;
        QString expectedBack; // after protect + unprotect
    } cases[] = {
        {"password item", QStringLiteral("Provider=X;User ID=sa;Password=abc;Data Source=db"),
         QStringLiteral("Provider=X;User ID=sa;Password=abc;Data Source=db")},
        {"pwd any case", QStringLiteral("DRIVER={d};pWd=s3;UID=u"),
         QStringLiteral("DRIVER={d};pWd=s3;UID=u")},
        {"quoted value with separator", QStringLiteral("Password=\"a;b\"\"c\";X=1"),
         QStringLiteral("Password=\"a;b\"\"c\";X=1")},
        {"braced value", QStringLiteral("PWD={x;y};X=1"), QStringLiteral("PWD=\"x;y\";X=1")},
        {"no password", QStringLiteral("Provider=X;Data Source=\"a;Password=b\""),
         QStringLiteral("Provider=X;Data Source=\"a;Password=b\"")},
        {"empty password", QStringLiteral("Password=;X=1"), QStringLiteral("Password=;X=1")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stored = Secret::ProtectPasswordItems(c.plain);
        // Protect gives a new result on each call, so equal strings show that the item was
        // recognised and left untouched.
        const QString again = Secret::ProtectPasswordItems(stored);
        EXPECT_EQ(again, stored) << "protecting twice must not wrap the value again";
        EXPECT_EQ(Secret::UnprotectPasswordItems(stored), c.expectedBack);
    }
    const QString stored = Secret::ProtectPasswordItems(QStringLiteral("User ID=sa;Password=abc;X=1"));
    EXPECT_TRUE(stored.startsWith(QStringLiteral("User ID=sa;Password=ovp1:")));
    EXPECT_TRUE(stored.endsWith(QStringLiteral(";X=1")));
    EXPECT_FALSE(stored.contains(QStringLiteral("abc")));
    EXPECT_EQ(Secret::UnprotectPasswordItems(QStringLiteral("Password=plain")),
              QStringLiteral("Password=plain"));
}

} // namespace
