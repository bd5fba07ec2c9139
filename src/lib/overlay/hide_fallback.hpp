#pragma once
// The host hides the overlay itself when the page does not answer a hide request in time: a page
// whose web process died would otherwise leave a full-screen window over everything, taking all
// input.
#include <chrono>
#include <cstdint>
#include <functional>
#include <utility>

#include "platform/platform.hpp"

namespace kestro {

inline constexpr std::chrono::milliseconds kHideFallbackWait{1000};

class HideFallback {
  public:
    // `hidden` runs after the host hid the window itself.
    HideFallback(platform::Desktop& desktop, platform::Engine& engine, std::function<void()> hidden)
        : desktop_(desktop), engine_(engine), hidden_(std::move(hidden)) {}

    // "request-hide" went to the page: unless the window is shown or hidden before the wait is
    // over, the host hides it.
    void requested();
    // The window was shown or hidden: a waiting fallback has nothing left to do.
    void settled() { ++changes_; }

  private:
    platform::Desktop& desktop_;
    platform::Engine& engine_;
    std::function<void()> hidden_;
    std::uint64_t changes_ = 0;
};

}  // namespace kestro
