/*
 * Computes the 20-byte SHA-1 code in one Qt call, then encodes it.
 */
#include "backend/HmacSHA.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

QByteArray HmacSHA::hash(const QByteArray& message, const QByteArray& key)
{
    return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha1).toBase64();
}
