/*
 * Runs a small HTTP proxy on the loopback address that records requests and sends back a preset
 * answer. Starting it also makes it the Qt application's proxy, and destroying it removes that
 * setting. Each connection collects bytes in its own buffer until a request is complete. A CONNECT
 * request switches the same socket to TLS, so the certificate and key must be set before one
 * arrives.
 */
#include "UploadProxy.h"

#include <QFile>
#include <QNetworkProxy>
#include <QProcess>
#include <QSslSocket>
#include <memory>

namespace {

// One connection's parser: header block, then Content-Length bytes of body.
struct Connection {
    QByteArray buffer;
    bool tunnelled = false;
};

// Takes one complete request off the front of the buffer. On false the buffer is unchanged and the
// caller waits for more bytes; request may be partly filled by then, so it counts only after true.
bool takeRequest(QByteArray& buffer, RecordedRequest& request)
{
    const int end = buffer.indexOf("\r\n\r\n");
    if (end < 0) return false;
    const QList<QByteArray> lines = buffer.left(end).split('\n');
    // Splitting at the line feed leaves a carriage return, which trimmed() removes. value() gives
    // an empty array for a missing part, where an index would be out of range.
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    request.method = first.value(0);
    request.target = first.value(1);
    request.headers.clear();
    for (int i = 1; i < lines.size(); ++i) {
        const int colon = lines[i].indexOf(':');
        // Only the first colon splits, so "Host: a:80" keeps "a:80" as its value. Names are stored
        // in lower case, so lookups don't depend on the sender's spelling.
        if (colon > 0)
            request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
    }
    const int length = request.headers.value("content-length", "0").toInt();
    if (request.method == "CONNECT") {
        buffer.remove(0, end + 4);
        return true;
    }
    // The 4 is the blank line's length. With end at 100 and a length of 20, the request is
    // complete at 124 bytes.
    if (buffer.size() < end + 4 + length) return false;
    request.body = buffer.mid(end + 4, length);
    buffer.remove(0, end + 4 + length);
    return true;
}

}  // namespace

UploadProxy::UploadProxy() = default;

UploadProxy::~UploadProxy()
{
    // The application proxy is process-wide, so later connections would otherwise still go to this
    // closed port.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::NoProxy));
}

bool UploadProxy::start()
{
    // Port 0 lets the system pick a free port, so serverPort() is known only after listening.
    if (!listen(QHostAddress::LocalHost, 0)) return false;
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", serverPort()));
    return true;
}

void UploadProxy::setTlsIdentity(const QSslCertificate& certificate, const QSslKey& key)
{
    this->certificate = certificate;
    this->key = key;
}

void UploadProxy::incomingConnection(qintptr descriptor)
{
    auto* socket = new QSslSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    // The handler below holds this shared state, so it lasts as long as the socket's connection to
    // that handler.
    auto state = std::make_shared<Connection>();
    connect(socket, &QSslSocket::encrypted, this, [this] { ++tlsHandshakes; });
    // The socket is still emitting its signal here, so deletion waits for the event loop.
    connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QSslSocket::readyRead, this, [this, socket, state] {
        state->buffer += socket->readAll();
        RecordedRequest request;
        // One read may bring several requests or just part of one.
        while (takeRequest(state->buffer, request)) {
            if (request.method == "CONNECT") {
                ++connectCount;
                socket->write("HTTP/1.1 200 Connection established\r\n\r\n");
                // The reply must leave unencrypted before the handshake starts.
                socket->flush();
                state->tunnelled = true;
                socket->setLocalCertificate(certificate);
                socket->setPrivateKey(key);
                socket->setPeerVerifyMode(QSslSocket::VerifyNone);
                socket->startServerEncryption();
                // Later bytes reach this same handler already decrypted.
                return;
            }
            request.overTls = state->tunnelled;
            requests.append(request);
            switch (answer) {
            case Answer::Ok: socket->write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"); break;
            case Answer::ServerError:
                socket->write("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
                break;
            case Answer::Redirect:
                socket->write(
                    "HTTP/1.1 307 Temporary Redirect\r\nLocation: http://elsewhere.localhost/\r\n"
                    "Content-Length: 0\r\n\r\n");
                break;
            // Nothing is written and the connection stays open, so the client waits until its own
            // timeout.
            case Answer::Silent: break;
            }
        }
    });
}

// Needs the openssl program on the path and leaves both files in folder. Returns false if the
// program fails or takes over 20 seconds, or if either file can't be read or parsed.
bool makeTestCertificate(const QString& folder, const QString& host, QSslCertificate& certificate, QSslKey& key)
{
    const QString keyPath = folder + "/test.key";
    const QString certificatePath = folder + "/test.crt";
    QProcess openssl;
    openssl.start("openssl", {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                              "-days", "2", "-subj", "/CN=" + host, "-addext", "subjectAltName=DNS:" + host, "-keyout",
                              keyPath, "-out", certificatePath});
    if (!openssl.waitForFinished(20000) || openssl.exitStatus() != QProcess::NormalExit || openssl.exitCode() != 0)
        return false;
    QFile keyFile(keyPath), certificateFile(certificatePath);
    if (!keyFile.open(QIODevice::ReadOnly) || !certificateFile.open(QIODevice::ReadOnly)) return false;
    // The algorithm must match the elliptic-curve key requested above, or the key comes out null.
    key = QSslKey(keyFile.readAll(), QSsl::Ec);
    certificate = QSslCertificate(certificateFile.readAll());
    return !key.isNull() && !certificate.isNull();
}
