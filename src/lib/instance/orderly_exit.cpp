#include "lib/instance/orderly_exit.hpp"

#include "generated/protocol_table.hpp"

namespace kestro {

void OrderlyExit::request(std::function<void()> end) {
    if (requested_) return;
    requested_ = true;
    end_ = std::move(end);
    page_.emit(protocol::event::kFlushSave, nullptr);
    // A page that never answers (busy, broken or not loaded) must not keep the program alive.
    engine_.after(kFlushWait, [this] {
        if (!saving_) finish();
    });
}

void OrderlyExit::saving() {
    if (!end_ || saving_) return;
    saving_ = true;
    engine_.after(kSavingWait, [this] { finish(); });
}

void OrderlyExit::flushed() {
    finish();
}

void OrderlyExit::finish() {
    if (!end_) return;
    auto end = std::move(end_);
    end_ = nullptr;
    end();
}

}  // namespace kestro
