#pragma once
// Ends the process only after the page has saved what it still holds, waiting a bounded time: a
// page that does not answer at all gets a short wait (long enough for a page still busy with a
// large board to answer), one that says it is saving a long one, as writing a large board takes
// seconds.
#include <chrono>
#include <functional>
#include <string_view>

#include "platform/platform.hpp"

namespace kestro {

inline constexpr std::chrono::milliseconds kFlushWait{3000};
inline constexpr std::chrono::milliseconds kSavingWait{10'000};

class OrderlyExit {
  public:
    OrderlyExit(platform::PageChannel& page, platform::Engine& engine)
        : page_(page), engine_(engine) {}

    // Asks the page to flush its pending save, then runs `end` once the page answers or the wait
    // is over, whichever comes first. Requests after the first are dropped: the first decides how
    // the process ends.
    void request(std::function<void()> end);
    // The page's first answer: it is saving; the wait becomes kSavingWait from now.
    void saving();
    // The page's answer: its save is done.
    void flushed();

  private:
    void finish();

    platform::PageChannel& page_;
    platform::Engine& engine_;
    std::function<void()> end_;
    bool requested_ = false;
    bool saving_ = false;
};

}  // namespace kestro
