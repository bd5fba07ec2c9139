#pragma once
// Calls a command through the table and collects its reply; the caller is the overlay's own page
// unless a test names another.
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "lib/bridge/commands.hpp"

namespace kestro::fake {

struct Answer {
    bool answered = false;
    std::optional<nlohmann::json> value;
    std::string error;
};

inline Answer call_command(const CommandTable& table, std::string_view name,
                           const nlohmann::json& args = nlohmann::json::object(),
                           const Caller& caller = Caller{"main", true}) {
    Answer answer;
    table.dispatch(name, args, caller, [&](Reply reply) {
        answer.answered = true;
        if (reply.ok()) {
            answer.value = reply.value();
        } else {
            answer.error = reply.error();
        }
    });
    return answer;
}

}  // namespace kestro::fake
