#pragma once
// Opticount upload: one signed PUT per file (S3 query-string authentication,
// signature version 2) into a lens directory of a bucket.
//
// Runs on the processing thread: every request waits in a local event loop,
// at most the request timeout. Nothing is sent unless the user agreed to take
// part and the whole endpoint configuration is set (UploadSettings::canUpload).

#include <QByteArray>
#include <QHash>
#include <QNetworkRequest>
#include <QObject>
#include <QString>
#include <memory>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// Where uploads go and whether they may go at all, read from the settings
// store, the environment and the sharing switch when an uploader is made.
struct UploadSettings {
    // Keys in the user's settings store (openSettingsStore).
    static constexpr const char* kEndpointKey = "Opticount/endpoint";  // "https://host[:port]"
    static constexpr const char* kBucketKey = "Opticount/bucket";
    static constexpr const char* kAccessKeyIdKey = "Opticount/accessKeyId";
    static constexpr const char* kSecretKeyFileKey = "Opticount/secretKeyFile";  // a file only the user may read
    static constexpr const char* kTimeoutKey = "Opticount/requestTimeoutMs";
    static constexpr const char* kConsentKey = "ParticipateDialog/shouldBeShown";
    // Taken when no secret key file is set.
    static constexpr const char* kSecretKeyVariable = "VELKARO_OPTICOUNT_SECRET_KEY";
    static constexpr int kDefaultTimeoutMs = 30000;

    QString scheme;  // "https", or "http" for a loopback endpoint
    QString host;
    int port = -1;
    QString bucket;
    QByteArray accessKeyId;
    QByteArray secretAccessKey;
    int timeoutMs = kDefaultTimeoutMs;
    bool sharingEnabled = false;
    bool consentGiven = false;

    static UploadSettings load();
    // Every value set and the endpoint one we may talk to.
    bool isComplete() const;
    // The host the requests go to: "<bucket>.<host>".
    QString requestHost() const { return bucket.isEmpty() ? host : bucket + QLatin1Char('.') + host; }
    // https, or plain http when the request host is a loopback one.
    bool endpointAllowed() const { return targetAllowed(scheme, requestHost()); }
    bool canUpload() const
    {
        return sharingEnabled && consentGiven && isComplete() && isBucketName(bucket) && endpointAllowed();
    }

    static bool targetAllowed(const QString& scheme, const QString& host);
    // Dot-separated labels of letters, digits and inner hyphens: anything
    // else would change the host or the path the request goes to.
    static bool isBucketName(const QString& bucket);
};

class CloudFile : public QObject {
    Q_OBJECT
public:
    // Reads the whole file now; a file that cannot be read is sent empty.
    explicit CloudFile(QIODevice* file, QObject* parent = nullptr);

    QByteArray contents() const { return opened ? body : QByteArray(); }
    QString fileName() const { return baseName; }
    QString directory() const { return directoryName; }
    qint64 size() const { return byteCount; }
    void setDirectory(const QString& text) { directoryName = sanitized(text); }

    // URI-reserved, escaping and control characters become "_", so that the
    // text stays one path step; cut to 255 characters.
    static QString sanitized(const QString& text);

private:
    QIODevice* sourceDevice = nullptr;
    QByteArray body;
    QString baseName;
    QString directoryName;
    bool opened = false;
    qint64 byteCount = 0;
};

class AmazonConnection : public QObject {
    Q_OBJECT
public:
    AmazonConnection(const UploadSettings& settings, QObject* parent = nullptr);
    ~AmazonConnection() override;

    // One signed PUT of the file's content; true when the store answered 2xx.
    // A request whose URL is not an allowed target is not sent.
    bool put(CloudFile* file, const QString& bucket);
    QNetworkRequest createRequest(const QHash<QString, QString>& parameters) const;
    // Sends and waits for the reply, at most the request timeout; a request
    // that takes longer is aborted and comes back with an error.
    QNetworkReply* sendBlocking(const QNetworkRequest& request, const QByteArray& body);

signals:
    void finished();
    void cloudError();

private:
    QNetworkAccessManager* networkManager;
    QString scheme;
    QByteArray host;
    int port;
    QByteArray accessKeyId;
    QByteArray secretAccessKey;
    int timeoutMs;
};

class CloudUploader {
public:
    explicit CloudUploader(int attempts);
    ~CloudUploader();
    CloudUploader(const CloudUploader&) = delete;
    CloudUploader& operator=(const CloudUploader&) = delete;

    // Whether upload() would send anything at all; a refused plain-http
    // endpoint is logged once per uploader.
    bool isReady();
    // Tries up to `attempts` times; true when one attempt went through.
    bool upload(const QString& filePath, const QString& directory);

private:
    UploadSettings settings;
    std::shared_ptr<AmazonConnection> connection;
    QString bucket;
    int attempts;
    bool refusalLogged = false;
};
