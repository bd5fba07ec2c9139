#pragma once
#include <mutex>

namespace kestro {

// Whether a toggle hides a visible overlay (on) or first brings it to the front (off). The only
// lock in the host's own code, held for a single read or write.
class AutoDismissState {
  public:
    bool get() const {
        std::lock_guard lock(mutex_);
        return enabled_;
    }
    void set(bool enabled) {
        std::lock_guard lock(mutex_);
        enabled_ = enabled;
    }

  private:
    mutable std::mutex mutex_;
    bool enabled_ = true;
};

}  // namespace kestro
