/*
 * Translates only the title; the message goes in as passed.
 */
#include "backend/ErrorStatus.h"

#include <QCoreApplication>

UIStatus makeErrorStatus(const QString& message)
{
    return UIStatus(QCoreApplication::translate("ErrorStatus", "Error"), message, 0);
}
