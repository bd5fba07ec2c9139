#pragma once
// The shape of the protocol table that the build generates from protocol/protocol.json
// (generated/protocol_table.hpp): the page's calls with their arguments, the grant, the events.
#include <span>
#include <string_view>

namespace kestro::protocol {

enum class ArgType { Boolean, Text, Any };

struct ArgSpec {
    std::string_view key;
    ArgType type;
    // An optional argument is checked only when it is there.
    bool optional = false;
};

// A command or a served operation, with its arguments in the order they are checked.
struct Call {
    std::string_view name;
    std::span<const ArgSpec> args;
};

struct Table {
    std::span<const Call> commands;
    // Every served operation is granted to the page.
    std::span<const Call> operations;
    // Every operation the page may call, served or not.
    std::span<const std::string_view> granted;
    // A name in one of these areas ("area|operation") is an operation, granted or not.
    std::span<const std::string_view> areas;
    std::span<const std::string_view> events;
};

}  // namespace kestro::protocol
