/*
 * Sends a file to a bucket with a signed PUT and waits for the answer. UploadSettings::load()
 * gathers the endpoint, key and consent once, when a CloudUploader is made, and isReady() must
 * pass before upload() reads the file. CloudFile then holds the bytes in memory, so repeated
 * attempts send the same body. AmazonConnection::put() builds and signs the request, checks the
 * resulting target, and only then lets sendBlocking() use the network. A failed attempt comes back
 * as false, not as an exception.
 */
#include "backend/CloudUploader.h"

#include <unistd.h>

#include <QDateTime>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include "backend/HmacSHA.h"
#include "core/SettingsStore.h"
#include "core/UILog.h"
#include "core/UIParameters.h"

namespace {

// Longer than any key the store issues; refuses to slurp a wrong file.
constexpr qint64 kMaxSecretFileBytes = 4096;

// The secret key from a file only this user can read, else from the environment.
QByteArray readSecretKey(const QString& file)
{
    // A configured file that is refused or cannot be opened gives an empty key and does not fall
    // back to the environment. isComplete() is then false and nothing is uploaded.
    if (!file.isEmpty()) {
        const QFileInfo info(file);
        const auto shared =
            QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
        // One shared bit is enough to refuse the file: mode 0640 has ReadGroup set and fails, 0600
        // passes.
        if (!info.isFile() || info.ownerId() != ::geteuid() || (info.permissions() & shared) ||
            info.size() > kMaxSecretFileBytes) {
            UILog(0, 1) << "Opticount secret key file is not a private file of this user, not used:" << file;
            return {};
        }
        QFile in(file);
        if (!in.open(QIODevice::ReadOnly)) return {};
        return in.readAll().trimmed();
    }
    return qgetenv(UploadSettings::kSecretKeyVariable).trimmed();
}

bool isLoopbackHost(const QString& host)
{
    const QString name = host.toLower();
    // The leading dot matters: "pics.localhost" matches, "notlocalhost" does not. The bucket is
    // part of the request host, so the suffix form is the one a local endpoint needs. Names are
    // not resolved.
    if (name == QLatin1String("localhost") || name.endsWith(QLatin1String(".localhost"))) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

}  // namespace

UploadSettings UploadSettings::load()
{
    UploadSettings s;
    const auto store = openSettingsStore();
    // An empty or malformed endpoint leaves scheme and host empty, which makes isComplete() false.
    // Without a port in the address, port() gives -1.
    const QUrl endpoint(store->value(kEndpointKey).toString().trimmed(), QUrl::StrictMode);
    if (endpoint.isValid()) {
        s.scheme = endpoint.scheme().toLower();
        s.host = endpoint.host();
        s.port = endpoint.port();
    }
    s.bucket = store->value(kBucketKey).toString().trimmed();
    s.accessKeyId = store->value(kAccessKeyIdKey).toString().trimmed().toUtf8();
    s.secretAccessKey = readSecretKey(store->value(kSecretKeyFileKey).toString());
    bool ok = false;
    // A missing, non-numeric, zero or negative value keeps kDefaultTimeoutMs.
    const int timeout = store->value(kTimeoutKey).toInt(&ok);
    if (ok && timeout > 0) s.timeoutMs = timeout;
    s.sharingEnabled = isPsfSharingEnabled();
    // The dialog's key goes false once the user has answered it.
    s.consentGiven = store->contains(kConsentKey) && !store->value(kConsentKey).toBool();
    return s;
}

bool UploadSettings::isComplete() const
{
    // The port is not tested, because -1 simply means the scheme's usual port.
    return !scheme.isEmpty() && !host.isEmpty() && !bucket.isEmpty() && !accessKeyId.isEmpty() &&
           !secretAccessKey.isEmpty();
}

bool UploadSettings::targetAllowed(const QString& scheme, const QString& host)
{
    if (host.isEmpty()) return false;
    // The comparison is case-sensitive; load() has already lowered the scheme.
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isLoopbackHost(host);
}

bool UploadSettings::isBucketName(const QString& bucket)
{
    // One label is 1 to 63 characters: a first one, up to 61 inner ones and a last one. A hyphen
    // cannot stand at either end.
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    if (bucket.isEmpty() || bucket.size() > 253) return false;
    // split() keeps empty parts, so "a..b" and "a." fail on their empty label.
    for (const QString& part : bucket.split(QLatin1Char('.')))
        if (!label.match(part).hasMatch()) return false;
    return true;
}

CloudFile::CloudFile(QIODevice* file, QObject* parent) : QObject(parent), sourceDevice(file)
{
    // Only a QFile has a name to take; for another device the name stays empty.
    if (auto* f = qobject_cast<QFile*>(file)) baseName = QFileInfo(f->fileName()).fileName();
    byteCount = file->size();
    if (file->open(QIODevice::ReadOnly)) {
        // The content is read in one go and the device closed again, so the object does not need
        // the device for later attempts.
        body = file->readAll();
        file->close();
        opened = true;
    } else {
        UILog(0, 1) << "Could not open the file, contents set to "
                    << "empty:" << baseName;
    }
}

QString CloudFile::sanitized(const QString& text)
{
    // The percent sign is in the list so that text which is already escaped cannot turn back into
    // a separator: "a%2Fb" becomes "a_2Fb", and "A/B 50" becomes "A_B_50".
    static const QString reserved = QStringLiteral(" !#$&'()*+,/:;=?@[]%\\");
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const bool control = c.category() == QChar::Other_Control;
        out += (control || reserved.contains(c)) ? QChar('_') : c;
    }
    // A high surrogate at index 254 would lose its second half at the cut, so the text then ends
    // one unit earlier, at 254.
    if (out.size() > 255) out.truncate(out.at(254).isHighSurrogate() ? 254 : 255);
    return out;
}

AmazonConnection::AmazonConnection(const UploadSettings& settings, QObject* parent)
    : QObject(parent),
      networkManager(new QNetworkAccessManager(this)),
      scheme(settings.scheme),
      host(settings.host.toUtf8()),
      port(settings.port),
      accessKeyId(settings.accessKeyId),
      secretAccessKey(settings.secretAccessKey),
      timeoutMs(settings.timeoutMs)
{
}

AmazonConnection::~AmazonConnection()
{
    // The manager is also a child of this object, so it is deleted with it at the latest.
    networkManager->deleteLater();
}

bool AmazonConnection::put(CloudFile* file, const QString& bucket)
{
    QHash<QString, QString> parameters;
    parameters.insert(QStringLiteral("verb"), QStringLiteral("PUT"));
    parameters.insert(QStringLiteral("filename"), file->fileName());
    parameters.insert(QStringLiteral("directory"), file->directory());
    parameters.insert(QStringLiteral("bucket"), bucket);
    parameters.insert(QStringLiteral("Content-Type"), QStringLiteral("text/plain"));
    parameters.insert(QStringLiteral("filesize"), QString::number(file->size()));

    // Building the request sends nothing, so the target can still be refused below.
    const QNetworkRequest request = createRequest(parameters);
    // Checked on what would leave, not on the settings it was made from.
    const QUrl target = request.url();
    if (!UploadSettings::isBucketName(bucket) || !UploadSettings::targetAllowed(target.scheme(), target.host())) {
        emit cloudError();
        return false;
    }
    QNetworkReply* reply = sendBlocking(request, file->contents());
    // The deletion waits until control is back in an event loop, so the reply can still be read
    // below.
    reply->deleteLater();
    // A redirect is not stored: the attempt failed.
    const int code = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Without an HTTP answer the attribute is empty and code is 0, which counts as a failure. With
    // manual redirects a 3xx answer may carry no error, so the range test has to catch it.
    if (reply->error() != QNetworkReply::NoError || code < 200 || code > 299) {
        emit cloudError();
        return false;
    }
    emit finished();
    return true;
}

QNetworkRequest AmazonConnection::createRequest(const QHash<QString, QString>& parameters) const
{
    const QString verb = parameters.value(QStringLiteral("verb"));
    const QString bucket = parameters.value(QStringLiteral("bucket"));
    const QString directory = parameters.value(QStringLiteral("directory"));
    // The name is made of the user's file suffix: keep it one path step too.
    const QString name = CloudFile::sanitized(parameters.value(QStringLiteral("filename")));
    const QString fileSize = parameters.value(QStringLiteral("filesize"));
    // The signature is valid for 200 seconds from now. The same text goes into the signed string
    // and the query; two separate clock readings could differ.
    const QByteArray expires = QByteArray::number(QDateTime::currentMSecsSinceEpoch() / 1000 + 200);

    // The two empty lines are the content digest and content type fields, left blank. For bucket
    // "b", directory "d", name "n" and expiry 1200, the last two lines are "1200" and "/b/d/n".
    // The path must use the same directory and name as the URL below, or the store computes
    // another signature.
    const QByteArray toSign =
        verb.toUtf8() + "\n\n\n" + expires + "\n/" + bucket.toUtf8() + "/" + directory.toUtf8() + "/" + name.toUtf8();
    QByteArray signature = HmacSHA::hash(toSign, secretAccessKey);
    // Both characters are escaped by hand because tolerant parsing leaves them as they are, and a
    // plus sign in a query is often read as a space.
    signature.replace("/", "%2F").replace("+", "%2B");

    QUrl url(scheme + QStringLiteral("://") + bucket + QLatin1Char('.') + QString::fromUtf8(host) + QLatin1Char('/') +
                 directory + QLatin1Char('/') + name,
             QUrl::TolerantMode);
    // With -1 the URL keeps no port and the scheme's default applies.
    if (port > 0) url.setPort(port);

    QByteArray query = "AWSAccessKeyId=" + accessKeyId.toPercentEncoding() + "&Signature=" + signature;
    if (verb == QLatin1String("PUT")) {
        // An empty file is sent without the Content-Type parameter.
        if (fileSize != QLatin1String("0"))
            query += "&Content-Type=" + parameters.value(QStringLiteral("Content-Type")).toUtf8();
        query += "&Content-Length=" + fileSize.toUtf8();
    }
    query += "&Expires=" + expires;
    url.setQuery(QString::fromLatin1(query), QUrl::TolerantMode);

    QNetworkRequest request(url);
    // A redirect would carry the signed URL elsewhere.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

QNetworkReply* AmazonConnection::sendBlocking(const QNetworkRequest& request, const QByteArray& body)
{
    QEventLoop loop;
    QNetworkReply* reply = networkManager->put(request, body);
    QTimer timer;
    timer.setSingleShot(true);
    // abort() makes the reply emit finished(), so a timeout leaves the loop through the same
    // connection as a normal answer.
    connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // A reply that has already finished does not emit the signal again, and the loop would have
    // nothing to end it. While the loop runs, other events of this thread are handled too.
    if (!reply->isFinished()) {
        timer.start(timeoutMs);
        loop.exec();
    }
    return reply;
}

// The connection and the bucket are made from settings, which therefore has to stay declared
// before them. Later changes in the store need a new uploader.
CloudUploader::CloudUploader(int attempts)
    : settings(UploadSettings::load()),
      connection(std::make_shared<AmazonConnection>(settings)),
      bucket(settings.bucket),
      attempts(attempts)
{
}

CloudUploader::~CloudUploader() = default;

bool CloudUploader::isReady()
{
    if (settings.canUpload()) return true;
    // Sharing switched off, missing consent and incomplete settings are refused silently. The log
    // is for a full configuration whose bucket name or endpoint is not accepted.
    if (!refusalLogged && settings.sharingEnabled && settings.consentGiven && settings.isComplete()) {
        if (!UploadSettings::isBucketName(settings.bucket))
            UILog(1, 1) << "Opticount upload refused: the bucket is not a plain host name:" << settings.bucket;
        else
            UILog(1, 1) << "Opticount upload refused: plain http only goes to a loopback endpoint, not"
                        << settings.requestHost();
        refusalLogged = true;
    }
    return false;
}

bool CloudUploader::upload(const QString& filePath, const QString& directory)
{
    if (!isReady()) return false;
    // The file is read once, before the first attempt.
    QFile file(filePath);
    CloudFile cloudFile(&file);
    cloudFile.setDirectory(directory);
    // Attempts follow each other without a pause, each with a newly signed request. With 3
    // attempts and the default timeout, the calling thread can wait about 90 seconds. A count of 0
    // or less sends nothing and returns false.
    for (int i = 0; i < attempts; ++i)
        if (connection->put(&cloudFile, bucket)) return true;
    return false;
}
