/*
 * Checks how uploads are signed, where they may go and what reaches the network. The signing, the
 * directory names and the endpoint rule are tested as plain functions against tables of expected
 * values. The upload tests write a small file, store a configuration, send the file through a
 * local recording proxy and then inspect the requests it kept. Settings go through shared state
 * outside the fixture, so a test has to apply its changes before it builds the uploader, and the
 * teardown puts that state back for the next test.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSettings>
#include <QSslConfiguration>
#include <QUrl>
#include <QUrlQuery>
#include <functional>
#include <random>

#include "StoreTestSupport.h"
#include "UploadProxy.h"
#include "backend/CloudUploader.h"
#include "backend/HmacSHA.h"
#include "core/SettingsStore.h"
#include "core/UIParameters.h"

namespace {

using storetest::UploadConfig;

// RFC 2104 written out over a plain SHA-1, to check the signing against.
QByteArray naiveHmacSha1(const QByteArray& message, QByteArray key)
{
    // HMAC works on one 64-byte SHA-1 block. A longer key is replaced by its 20-byte digest, while
    // a key of exactly 64 bytes is used unchanged.
    if (key.size() > 64) key = QCryptographicHash::hash(key, QCryptographicHash::Sha1);
    // Pads with zero bytes on the right, so an empty key becomes 64 zeros and the loop below can
    // index all 64 positions.
    key = key.leftJustified(64, '\0');
    QByteArray inner(64, '\0'), outer(64, '\0');
    for (int i = 0; i < 64; ++i) {
        inner[i] = char(key[i] ^ 0x36);
        outer[i] = char(key[i] ^ 0x5c);
    }
    // The message goes into the inner hash only. The outer hash then covers 64 pad bytes plus the
    // raw 20-byte digest, not its hex or Base64 text.
    const QByteArray innerHash = QCryptographicHash::hash(inner + message, QCryptographicHash::Sha1);
    return QCryptographicHash::hash(outer + innerHash, QCryptographicHash::Sha1);
}

// Builds the repeated-byte keys and messages of the table. Values above 0x7f, such as 0xaa, keep
// their bit pattern when cast to char, even where char is signed.
QByteArray bytes(int count, int value)
{
    return QByteArray(count, char(value));
}

TEST(HmacSHA, MeetsRfc2202)
{
    // Becomes the 25-byte key 0x01, 0x02 up to 0x19.
    QByteArray counting;
    for (int i = 1; i <= 25; ++i) counting += char(i);
    const struct {
        QByteArray key, message;
        const char* hex;
    } cases[] = {
        {bytes(20, 0x0b), "Hi There", "b617318655057264e28bc0b6fb378c8ef146be00"},
        {"Jefe", "what do ya want for nothing?", "effcdf6ae5eb2fa2d27416d5f184df9c259a7c79"},
        {bytes(20, 0xaa), bytes(50, 0xdd), "125d7342b9ac11cd91a39af48aa17b4f63f175d3"},
        {counting, bytes(50, 0xcd), "4c9007f4026250c6bc8414f9bf50c86c2d7235da"},
        {bytes(20, 0x0c), "Test With Truncation", "4c1a03424b55e07fe7f27be1d58bb9324a9a5a04"},
        {bytes(80, 0xaa), "Test Using Larger Than Block-Size Key - Hash Key First",
         "aa4ae5e15272d00e95705637ce8a3b55ed402112"},
        {bytes(80, 0xaa), "Test Using Larger Than Block-Size Key and Larger Than One Block-Size Data",
         "e8e99d0f45237d786d6bbaa7965c7808bbff1a91"},
    };
    for (const auto& c : cases) {
        const QByteArray text = HmacSHA::hash(c.message, c.key);
        // The result is Base64 text, not raw bytes: 20 digest bytes make six full groups of 3 (24
        // characters), and the last 2 bytes make 3 characters and one "=", so 28.
        EXPECT_EQ(text.size(), 28);
        EXPECT_EQ(QByteArray::fromBase64(text).toHex(), QByteArray(c.hex)) << c.message.toStdString();
    }
    // Compares the text itself, since the decoding in the loop would accept the same bytes in a
    // slightly different spelling, for example without the closing "=".
    EXPECT_EQ(HmacSHA::hash("what do ya want for nothing?", "Jefe"), "7/zfauXrL6LSdBbV8YTfnCWafHk=");
}

TEST(HmacSHA, AgreesWithAPlainConstructionForKeysAroundTheBlockSize)
{
    // The fixed seed gives the same keys and messages on every run, so a failure can be repeated.
    std::mt19937 random(7);
    // 63, 64 and 65 straddle the point where a key stops being padded and starts being hashed; 0
    // covers the empty key and 200 one that is far too long.
    for (int keyLength : {0, 1, 63, 64, 65, 200}) {
        QByteArray key, message;
        for (int i = 0; i < keyLength; ++i) key += char(random());
        for (int i = 0; i < 300; ++i) message += char(random());
        EXPECT_EQ(QByteArray::fromBase64(HmacSHA::hash(message, key)), naiveHmacSha1(message, key)) << keyLength;
    }
}

// Each unwanted character turns into one underscore, so lengths stay equal: "f/2.8" gives "f_2.8".
// A percent sign is replaced too, so "a%2Fb" gives "a_2Fb" and cannot decode to a slash later.
// Dots and letters outside ASCII stay, while control characters, including 0x7f and 0x9b, do not.
TEST(CloudFile, SanitizedKeepsTheDirectoryOnePathStep)
{
    const struct {
        QString in, out;
    } cases[] = {
        {"Zoom 24-70mm f/2.8_254", "Zoom_24-70mm_f_2.8_254"},
        {"!#$&'()*+,/:;=?@[]", "__________________"},
        {"a%2Fb", "a_2Fb"},
        {"..\\..\\etc", ".._.._etc"},
        {QString("tab\there\nnul") + QChar(0) + QChar(0x7f) + QChar(0x9b), "tab_here_nul___"},
        {QString::fromUtf8("Objektiv \xc2\xb5-50 \xc3\xa4"), QString::fromUtf8("Objektiv_\xc2\xb5-50_\xc3\xa4")},
    };
    for (const auto& c : cases) EXPECT_EQ(CloudFile::sanitized(c.in), c.out) << c.in.toStdString();
    // Long names are cut: 300 characters in, 255 out.
    EXPECT_EQ(CloudFile::sanitized(QString(300, 'x')).size(), 255);
}

// Loopback means "localhost", a name ending in ".localhost", "::1" or an address in 127.x.x.x.
// "localhost.example.com" only begins with the word, so plain http to it is refused. The scheme
// counts as well: ftp or an empty scheme fails even for localhost.
TEST(UploadSettings, PlainHttpOnlyToALoopbackEndpoint)
{
    const struct {
        const char* scheme;
        const char* host;
        bool allowed;
    } cases[] = {
        {"https", "objects.example.com", true},
        {"http", "localhost", true},
        {"http", "store.localhost", true},
        {"http", "127.0.0.1", true},
        {"http", "127.8.9.10", true},
        {"http", "::1", true},
        {"http", "objects.example.com", false},
        {"http", "localhost.example.com", false},
        {"http", "10.0.0.1", false},
        {"ftp", "localhost", false},
        {"", "localhost", false},
    };
    for (const auto& c : cases) {
        UploadSettings s;
        s.scheme = c.scheme;
        s.host = c.host;
        EXPECT_EQ(s.endpointAllowed(), c.allowed) << c.scheme << "://" << c.host;
    }
}

// Gives each test a running proxy, a stored configuration that is complete and valid, and a
// directory of its own. A test therefore changes just the one thing it is about.
class UploadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failed assertion here makes gtest skip the test body, so no upload is tried without
        // the proxy; the teardown still runs.
        ASSERT_TRUE(proxy.start());
        config.apply();
        folder = QString::fromStdString(storetest::root()) + "/upload-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name();
        QDir().mkpath(folder);
    }
    void TearDown() override
    {
        // Nothing secret ever reaches the log.
        const QString log = mark.newText();
        EXPECT_FALSE(log.contains(QString::fromLatin1(config.secret)));
        EXPECT_FALSE(log.contains(config.accessKeyId));
        for (const RecordedRequest& r : proxy.requests) {
            // The signature is searched for in both spellings, as sent and decoded, because a log
            // line could hold "%2F" where the other form has "/".
            const QString signature =
                QUrlQuery(QUrl(QString::fromLatin1(r.target))).queryItemValue("Signature", QUrl::FullyEncoded);
            // Every string contains the empty string, so a request without a signature would
            // otherwise fail the checks below.
            if (!signature.isEmpty()) {
                EXPECT_FALSE(log.contains(signature));
                EXPECT_FALSE(log.contains(QUrl::fromPercentEncoding(signature.toLatin1())));
            }
        }
        // Settings and the sharing switch outlive the fixture object. Without this reset, a test
        // that changed them would alter the outcome of the next one.
        storetest::clearUploadSettings();
        setPsfSharingEnabled(true);
    }

    QString makeFile(const QString& name, const QByteArray& content)
    {
        const QString path = folder + "/" + name;
        storetest::writeAll(path, content);
        return path;
    }

    // Changing a field has no effect on an upload until apply() is called, and the uploader has to
    // be built after that.
    UploadConfig config;
    UploadProxy proxy;
    storetest::LogMark mark;
    QString folder;
};

// Holds the query as a list rather than a map, so that tests can check the order of the
// parameters. An absent name and an empty value both come back as an empty string; use names() to
// tell them apart.
struct Query {
    QList<QPair<QString, QString>> items;  // as sent, still encoded
    QString value(const QString& name) const
    {
        for (const auto& item : items)
            if (item.first == name) return item.second;
        return {};
    }
    QStringList names() const
    {
        QStringList out;
        for (const auto& item : items) out << item.first;
        return out;
    }
};

// FullyEncoded keeps escapes such as "%2F" in the values as they were sent, so callers decode them
// where they need to.
Query queryOf(const RecordedRequest& request)
{
    const QUrl url(QString::fromLatin1(request.target));
    return Query{QUrlQuery(url).queryItems(QUrl::FullyEncoded)};
}

TEST_F(UploadTest, PutsTheFileSignedIntoTheLensDirectoryOfTheBucket)
{
    const QByteArray content = "Lens: Zoom 24-70mm f/2.8\nLens ID: 254\n";
    const QString path = makeFile("abc.CR2.Lens.2.A.psf.txt", content);
    CloudUploader uploader(3);
    // The clock is read on both sides of the upload because the second may change during it. With
    // before = 1000 and after = 1001, an expiry from 1199 to 1202 passes, which is 200 seconds
    // ahead with one second of slack at each end.
    const qint64 before = QDateTime::currentSecsSinceEpoch();
    EXPECT_TRUE(uploader.upload(path, "Zoom 24-70mm f/2.8_254"));
    const qint64 after = QDateTime::currentSecsSinceEpoch();

    ASSERT_EQ(proxy.requests.size(), 1);
    const RecordedRequest& r = proxy.requests[0];
    EXPECT_EQ(r.method, "PUT");
    EXPECT_EQ(r.body, content);
    const QUrl url(QString::fromLatin1(r.target));
    EXPECT_EQ(url.scheme(), "http");
    // The bucket is the first label of the host, in front of the endpoint's "localhost". The path
    // then holds just the directory and the file name.
    EXPECT_EQ(url.host(), "velk-psf.localhost");
    EXPECT_EQ(url.path(QUrl::FullyEncoded), "/Zoom_24-70mm_f_2.8_254/abc.CR2.Lens.2.A.psf.txt");

    const Query query = queryOf(r);
    EXPECT_EQ(query.names(), QStringList({"AWSAccessKeyId", "Signature", "Content-Type", "Content-Length", "Expires"}));
    EXPECT_EQ(query.value("AWSAccessKeyId"), config.accessKeyId);
    EXPECT_EQ(query.value("Content-Type"), "text/plain");
    EXPECT_EQ(query.value("Content-Length"), QString::number(content.size()));
    const qint64 expires = query.value("Expires").toLongLong();
    EXPECT_GE(expires, before + 200 - 1);
    EXPECT_LE(expires, after + 200 + 1);

    // The signature as a server checks it, over the path it received.
    const QByteArray toSign =
        "PUT\n\n\n" + query.value("Expires").toLatin1() + "\n/velk-psf" + url.path(QUrl::FullyDecoded).toUtf8();
    // In the text to sign above, the two lines after PUT are empty although the query carries a
    // Content-Type, so that value is not covered by the signature. The bucket stands at the head
    // of the signed path, although the request carries it in the host.
    const QString signature = query.value("Signature");
    EXPECT_FALSE(signature.contains('/'));
    EXPECT_FALSE(signature.contains('+'));
    // Percent escapes must be undone before Base64. The decoder skips a stray "%" but would read
    // the "2F" after it as data and give other bytes.
    EXPECT_EQ(QByteArray::fromBase64(QUrl::fromPercentEncoding(signature.toLatin1()).toLatin1()),
              naiveHmacSha1(toSign, config.secret));
}

TEST_F(UploadTest, SignatureCharactersAreEscapedAsInTheQuery)
{
    // "Jefe" signs this message as "7/zfauXrL6LSdBbV8YTfnCWafHk=".
    EXPECT_EQ(HmacSHA::hash("what do ya want for nothing?", "Jefe").replace("/", "%2F").replace("+", "%2B"),
              "7%2FzfauXrL6LSdBbV8YTfnCWafHk=");
    // Sent ones never carry a raw "/" or "+", over many expiry times.
    const QString path = makeFile("k.psf", "x");
    CloudUploader uploader(1);
    for (int i = 0; i < 6; ++i) uploader.upload(path, "D");
    ASSERT_EQ(proxy.requests.size(), 6);
    for (const RecordedRequest& r : proxy.requests) {
        const QByteArray target = r.target;
        // Cuts the value out of the raw target so that no URL parsing can change its escapes. 10
        // is the length of "Signature=", and the value ends at the next "&", which is there
        // because other parameters follow the signature.
        const int at = target.indexOf("Signature=") + 10;
        const QByteArray raw = target.mid(at, target.indexOf('&', at) - at);
        EXPECT_FALSE(raw.contains('/')) << raw.toStdString();
        EXPECT_FALSE(raw.contains('+')) << raw.toStdString();
    }
}

TEST_F(UploadTest, AnEmptyFileHasNoContentTypeAndLengthZero)
{
    // A file that does not exist is expected to behave like an empty one: the upload succeeds with
    // no body and a length of 0, so success alone does not prove that the file was there.
    for (const bool missing : {false, true}) {
        proxy.requests.clear();
        const QString path = missing ? folder + "/missing.sts" : makeFile("empty.sts", QByteArray());
        CloudUploader uploader(3);
        EXPECT_TRUE(uploader.upload(path, "L_1"));
        ASSERT_EQ(proxy.requests.size(), 1);
        const Query query = queryOf(proxy.requests[0]);
        EXPECT_EQ(query.names(), QStringList({"AWSAccessKeyId", "Signature", "Content-Length", "Expires"}));
        EXPECT_EQ(query.value("Content-Length"), "0");
        EXPECT_TRUE(proxy.requests[0].body.isEmpty());
    }
}

TEST_F(UploadTest, AServerErrorCostsExactlyThreeAttempts)
{
    proxy.setAnswer(UploadProxy::Answer::ServerError);
    const QString path = makeFile("k.psf", "kernel");
    CloudUploader uploader(3);
    EXPECT_FALSE(uploader.upload(path, "L_1"));
    EXPECT_EQ(proxy.requests.size(), 3);
    // Every attempt must carry the whole body. A retry that went on reading where the previous
    // attempt stopped would send nothing.
    for (const auto& r : proxy.requests) EXPECT_EQ(r.body, "kernel");
}

TEST_F(UploadTest, ASilentServerTimesOutThreeTimesThenGivesUp)
{
    // SetUp has already stored the default timeout, so the shorter one must be applied again
    // before the uploader is built.
    config.timeoutMs = 300;
    config.apply();
    proxy.setAnswer(UploadProxy::Answer::Silent);
    const QString path = makeFile("k.psf", "kernel");
    CloudUploader uploader(3);
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(uploader.upload(path, "L_1"));
    EXPECT_EQ(proxy.requests.size(), 3);
    // Three waits of 300 ms make 900 ms, and nine tenths of that is 810 ms. The upper limit of 10
    // seconds below shows that the configured timeout was in effect.
    EXPECT_GE(clock.elapsed(), 3 * 300 * 9 / 10);  // coarse timers may fire 5 % early
    EXPECT_LT(clock.elapsed(), 10000);
}

TEST_F(UploadTest, ARedirectIsAFailedAttempt)
{
    proxy.setAnswer(UploadProxy::Answer::Redirect);
    CloudUploader uploader(3);
    EXPECT_FALSE(uploader.upload(makeFile("k.psf", "kernel"), "L_1"));
    // One request per attempt: following the redirect would show up at the proxy as further
    // requests.
    EXPECT_EQ(proxy.requests.size(), 3);
}

// The host is read from what reached the proxy, not from the settings.
TEST_F(UploadTest, ARequestLeavesOnlyForAnAllowedHost)
{
    // The bucket is joined in front of the endpoint host, so "/", "?" or "#" in it would end the
    // host early: "objects.example.com/x" plus ".localhost" would lead to objects.example.com. An
    // "@" would turn the part before it into user information. An IP endpoint has no place for a
    // bucket label, so it is refused even though it is loopback.
    const struct {
        const char* endpoint;
        const char* bucket;
        const char* host;  // where the request went; null: nothing may leave
    } cases[] = {
        {"http://localhost", "velk-psf", "velk-psf.localhost"},
        {"http://localhost", "psf.eu-1.velk2", "psf.eu-1.velk2.localhost"},
        {"http://127.0.0.1", "velk-psf", nullptr},
        {"http://[::1]", "velk-psf", nullptr},
        {"http://localhost", "objects.example.com/x", nullptr},
        {"http://localhost", "objects.example.com?", nullptr},
        {"http://localhost", "objects.example.com#", nullptr},
        {"http://localhost", "key@objects.example.com", nullptr},
        {"https://localhost", "objects.example.com/x", nullptr},
        {"http://localhost", "-psf", nullptr},
        {"http://localhost", "psf-", nullptr},
        {"http://localhost", "velk..psf", nullptr},
        {"http://localhost", "velk_psf", nullptr},
        {"http://localhost", "velk psf", nullptr},
        {"http://localhost", "velk-psf.", nullptr},
    };
    const QString path = makeFile("k.psf", "kernel");
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.endpoint) + " bucket " + c.bucket);
        // The proxy serves all the cases, so its records are cleared before each; the separate log
        // mark does the same for the count of refusals.
        proxy.requests.clear();
        proxy.connectCount = 0;
        const storetest::LogMark caseMark;
        UploadConfig changed;
        changed.endpoint = c.endpoint;
        changed.bucket = c.bucket;
        changed.apply();
        CloudUploader uploader(1);
        EXPECT_EQ(uploader.upload(path, "L_1"), c.host != nullptr);
        if (c.host) {
            ASSERT_EQ(proxy.requests.size(), 1);
            EXPECT_EQ(QUrl(QString::fromLatin1(proxy.requests[0].target)).host(), c.host);
        } else {
            EXPECT_TRUE(proxy.requests.isEmpty());
            // An https attempt may open a tunnel and fail before any request is recorded, so an
            // empty request list alone would not show that nothing left.
            EXPECT_EQ(proxy.connectCount, 0);
            EXPECT_EQ(caseMark.newText().count("Opticount upload refused"), 1);
        }
    }
}

// The connection checks the request it built, whatever bucket it is handed.
TEST_F(UploadTest, TheConnectionSendsNothingToAnotherHost)
{
    // Uses the connection directly, so the check is exercised without the uploader in front of it.
    UploadSettings settings = UploadSettings::load();
    ASSERT_TRUE(settings.canUpload());
    AmazonConnection connection(settings);
    QFile file(makeFile("k.psf", "kernel"));
    CloudFile cloudFile(&file);
    cloudFile.setDirectory("L_1");
    for (const char* bucket : {"objects.example.com/x", "objects.example.com?", "objects.example.com#"}) {
        SCOPED_TRACE(bucket);
        EXPECT_FALSE(connection.put(&cloudFile, bucket));
    }
    EXPECT_TRUE(proxy.requests.isEmpty());
    // The same connection and file now succeed with a valid bucket, which shows that the refusals
    // came from the bucket and left both usable.
    EXPECT_TRUE(connection.put(&cloudFile, "velk-psf"));
    EXPECT_EQ(proxy.requests.size(), 1);
}

TEST_F(UploadTest, NothingIsSentWithoutConsentSharingOrAWholeConfiguration)
{
    // Each case breaks one condition of a valid setup. "change" edits the configuration before it
    // is stored; "after" alters what is already stored, such as removing a key or making the
    // secret file readable to others.
    const struct {
        const char* name;
        std::function<void(UploadConfig&)> change;
        std::function<void()> after;
    } cases[] = {
        {"sharing off", [](UploadConfig& c) { c.sharing = false; }, {}},
        {"dialog not answered", [](UploadConfig& c) { c.consent = false; }, {}},
        {"no consent key", [](UploadConfig&) {}, [] { openSettingsStore()->remove(UploadSettings::kConsentKey); }},
        {"no endpoint", [](UploadConfig& c) { c.endpoint.clear(); }, {}},
        {"endpoint without scheme", [](UploadConfig& c) { c.endpoint = "localhost"; }, {}},
        {"no bucket", [](UploadConfig& c) { c.bucket.clear(); }, {}},
        {"no access key id", [](UploadConfig& c) { c.accessKeyId.clear(); }, {}},
        {"no secret", [](UploadConfig& c) { c.secret.clear(); }, {}},
        {"secret others can read", [](UploadConfig&) {},
         [] { QFile::setPermissions(storetest::secretFilePath(), QFile::ReadOwner | QFile::ReadOther); }},
    };
    const QString path = makeFile("k.psf", "kernel");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from empty settings, so nothing stored by the previous case can fill the gap this
        // one is testing.
        storetest::clearUploadSettings();
        UploadConfig changed;
        c.change(changed);
        changed.apply();
        // Cases without a second step hold an empty std::function, and calling that would throw.
        if (c.after) c.after();
        CloudUploader uploader(3);
        EXPECT_FALSE(uploader.isReady());
        EXPECT_FALSE(uploader.upload(path, "L_1"));
        EXPECT_TRUE(proxy.requests.isEmpty());
        // The first case switches sharing off. Left that way, it could be the reason the later
        // cases fail, instead of the condition they name.
        setPsfSharingEnabled(true);
    }
}

TEST_F(UploadTest, TheSecretMayComeFromTheEnvironment)
{
    // Removes the file setting so that the environment is the one source left for the secret.
    openSettingsStore()->remove(UploadSettings::kSecretKeyFileKey);
    qputenv(UploadSettings::kSecretKeyVariable, config.secret);
    CloudUploader uploader(3);
    // Unset before the upload on purpose: the uploader must have taken the secret when it was
    // built. It also keeps the variable from reaching later tests.
    qunsetenv(UploadSettings::kSecretKeyVariable);
    EXPECT_TRUE(uploader.upload(makeFile("k.psf", "kernel"), "L_1"));
    EXPECT_EQ(proxy.requests.size(), 1);
}

TEST_F(UploadTest, TheConsentIsReadWhereTheProgramSavesIt)
{
    // The participation answer as the program's settings store holds it,
    // opened by its names as the settings manager opens it.
    openSettingsStore()->remove(UploadSettings::kConsentKey);
    // A stored false is what permits the upload, while a missing key blocks it, as the "no consent
    // key" case shows. The temporary QSettings is destroyed at the end of this statement, which
    // writes the value out before the uploader is built.
    QSettings(QSettings::NativeFormat, QSettings::UserScope, "Deblur", "Velkaro+")
        .setValue(UploadSettings::kConsentKey, false);
    CloudUploader uploader(3);
    EXPECT_TRUE(uploader.upload(makeFile("k.psf", "kernel"), "L_1"));
    EXPECT_EQ(proxy.requests.size(), 1);
}

TEST_F(UploadTest, PlainHttpToAnotherHostIsRefusedWithOneLogLine)
{
    config.endpoint = "http://objects.example.com";
    config.apply();
    const QString path = makeFile("k.psf", "kernel");
    CloudUploader uploader(3);
    EXPECT_FALSE(uploader.upload(path, "L_1"));
    EXPECT_FALSE(uploader.upload(path, "L_1"));
    EXPECT_TRUE(proxy.requests.isEmpty());
    // Both uploads are refused, but one uploader reports it once, so a long run of files does not
    // fill the log.
    EXPECT_EQ(mark.newText().count("Opticount upload refused"), 1);
}

// Repeats the setup with a TLS identity in the proxy and an https endpoint. The base setup has to
// come first because the certificate is made in its folder and handed to its proxy.
class HttpsUploadTest : public UploadTest {
protected:
    void SetUp() override
    {
        UploadTest::SetUp();
        // The certificate is made for the bucket's host, not for the bare endpoint, because that
        // is the name the client compares. Without the openssl tool the tests are skipped rather
        // than failed.
        if (!makeTestCertificate(folder, "velk-psf.localhost", certificate, key)) GTEST_SKIP() << "no openssl tool";
        proxy.setTlsIdentity(certificate, key);
        config.endpoint = "https://localhost";
        config.apply();
        saved = QSslConfiguration::defaultConfiguration();
    }
    void TearDown() override
    {
        // The default TLS configuration belongs to the whole process, so a certificate added by
        // one test would otherwise stay trusted in the next.
        QSslConfiguration::setDefaultConfiguration(saved);
        UploadTest::TearDown();
    }

    QSslCertificate certificate;
    QSslKey key;
    QSslConfiguration saved;
};

TEST_F(HttpsUploadTest, AnUntrustedCertificateGetsNoBody)
{
    CloudUploader uploader(3);
    EXPECT_FALSE(uploader.upload(makeFile("k.psf", "kernel"), "L_1"));
    // Each of the three attempts reaches the proxy, but the handshake fails before the request is
    // sent, so neither the signed URL nor the body is recorded.
    EXPECT_EQ(proxy.connectCount, 3);
    EXPECT_TRUE(proxy.requests.isEmpty());
}

TEST_F(HttpsUploadTest, ATrustedCertificateCarriesTheUpload)
{
    // Extends a copy, so the saved configuration stays as it was for the teardown. Trust is the
    // one difference from the test before.
    QSslConfiguration trusting = saved;
    trusting.addCaCertificate(certificate);
    QSslConfiguration::setDefaultConfiguration(trusting);
    CloudUploader uploader(3);
    EXPECT_TRUE(uploader.upload(makeFile("k.psf", "kernel"), "L_1"));
    EXPECT_EQ(proxy.connectCount, 1);
    ASSERT_EQ(proxy.requests.size(), 1);
    EXPECT_TRUE(proxy.requests[0].overTls);
    EXPECT_EQ(proxy.requests[0].body, "kernel");
    // Inside the tunnel the target is only path and query. Over plain http the proxy receives the
    // full URL with scheme and host, which is why the other tests can read the host from it.
    EXPECT_TRUE(proxy.requests[0].target.startsWith("/L_1/k.psf?AWSAccessKeyId="));
}

}  // namespace
