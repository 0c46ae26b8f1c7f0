#pragma once

#include <QCoreApplication>

#include "core/UIStatus.h"

// A proxy asked for what the core did not install: a wiring fault, shown as a
// "Critical error". Both texts pass through translation in the proxy's context.
inline UIStatus proxyError(const char* context, const char* message)
{
    return UIStatus(QCoreApplication::translate(context, "Critical error"),
                    QCoreApplication::translate(context, message));
}
