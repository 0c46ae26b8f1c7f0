#pragma once
// The error record of every compute operation. Thrown by value inside the
// plug-in; returned by value across the plug-in boundary, so the layout is
// shared with the programs.

#include <string>

struct Status {
    bool isError = false;
    bool isCancelled = false;
    std::string title;
    std::string message;
    int code = 0;

    enum Kind { Success = 0, Failure = 1, Cancelled = 2 };

    Status() = default;
    Status(std::string title, std::string message, int code = 0)
        : isError(true),
          title(std::move(title)),
          message(std::move(message)),
          code(code)
    {
    }
    explicit Status(Kind kind)
    {
        switch (kind) {
        case Success: title = "Success"; break;
        case Failure:
            isError = true;
            title = "Unknown error occured";
            message = "Unknown error occured";
            break;
        case Cancelled:
            isCancelled = true;
            title = "Processing was cancelled by user";
            break;
        }
    }
};
