#pragma once

namespace kestro {

// Whether a toggle hides a visible overlay (on) or first brings it to the front (off). Read and
// written on the main loop only.
class AutoDismissState {
  public:
    bool get() const { return enabled_; }
    void set(bool enabled) { enabled_ = enabled; }

  private:
    bool enabled_ = true;
};

}  // namespace kestro
