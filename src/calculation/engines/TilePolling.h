#pragma once
// A cancel poll for long tile runs. While a TilePollScope lives, the tile
// runner calls its poll on the scope's thread once after each tile that
// finishes in a run started from that thread (never on a tile worker). A poll
// that throws stops the run: no further tile starts, the running ones end,
// and the exception leaves the run once every worker is joined.

#include <functional>

class TilePollScope {
public:
    explicit TilePollScope(std::function<void()> poll);
    ~TilePollScope();
    TilePollScope(const TilePollScope&) = delete;
    TilePollScope& operator=(const TilePollScope&) = delete;

    // The poll of the innermost scope on this thread, or null.
    static const std::function<void()>* current();

private:
    std::function<void()> poll;
    const std::function<void()>* previous;
};
