#pragma once
// An HTTP proxy on 127.0.0.1 that stands in for the object store: installed as
// the application's proxy, it records every request and answers 200, 500, a
// 307 redirect or nothing. For https it takes the CONNECT and then speaks TLS itself with the
// certificate it is given. Lives on the test's thread; the uploader's local
// event loop serves it.

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTcpServer>

struct RecordedRequest {
    QByteArray method;
    QByteArray target;                     // as on the request line
    QMap<QByteArray, QByteArray> headers;  // names in lower case
    QByteArray body;
    bool overTls = false;
};

class UploadProxy : public QTcpServer {
public:
    enum class Answer { Ok, ServerError, Redirect, Silent };

    UploadProxy();
    ~UploadProxy() override;

    // Starts listening and becomes the application's proxy.
    bool start();
    void setAnswer(Answer answer) { this->answer = answer; }
    void setTlsIdentity(const QSslCertificate& certificate, const QSslKey& key);

    QList<RecordedRequest> requests;  // PUTs, CONNECTs excluded
    int connectCount = 0;
    int tlsHandshakes = 0;  // finished server handshakes

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    Answer answer = Answer::Ok;
    QSslCertificate certificate;
    QSslKey key;
};

// A self-signed certificate for `host` made with the openssl tool; false
// when the tool is missing.
bool makeTestCertificate(const QString& folder, const QString& host, QSslCertificate& certificate, QSslKey& key);
