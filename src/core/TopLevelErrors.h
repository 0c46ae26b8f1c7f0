#pragma once
// The programs' last line of error reporting, shared by main and the
// application object's event delivery: an exception that leaves body is
// logged as an "ERROR: " line and shown to the user, and the caller goes on.
//
// Handlers, in order: std::runtime_error (text translated, over the active
// window), Status and UIStatus (message untranslated, no owner), a C string
// (translated, active window), anything else ("Unknown error occurred",
// translated, active window).

#include <functional>

// True when body returned normally, false after a handled exception.
bool runReportingErrors(const std::function<void()>& body);
