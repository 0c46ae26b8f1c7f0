#pragma once
// Request signing for the object store: HMAC-SHA1 (RFC 2104), Base64.

#include <QByteArray>

class HmacSHA {
public:
    HmacSHA() = delete;
    // Standard Base64 of HMAC-SHA1(key, message): 28 characters ending in "=".
    static QByteArray hash(const QByteArray& message, const QByteArray& key);
};
