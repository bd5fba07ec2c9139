/*
 * Carries the page's JSON messages to C++ handlers and their results back as JSON text or an
 * error. `serve` fills two maps, commands and operations, with handlers for names of the protocol
 * table. `handle_message` parses a message, compares its key with the page key and passes it to
 * `dispatch`, which checks the caller, the name, the grant and the arguments, in that order,
 * before the handler runs. A handler answers through its responder, at once or later from a copy.
 */
#include "lib/bridge/commands.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>

#include "lib/bridge/assets.hpp"
#include "lib/config.hpp"
#include "lib/store/json_input.hpp"

namespace kestro {

namespace {

// Nothing but the program's own page in its own window may call the host at all.
bool trusted(const Caller& caller) {
    return caller.own_content && caller.window_label == config::kWindow.label;
}

// The converted value is thrown away; only the exception on a wrong type matters. `Any` accepts
// every value, null included, but `check_args` still demands that a required key is there.
void check_type(const nlohmann::json& value, ArgType type) {
    // The reader's own conversions raise the errors whose descriptions the page sees.
    switch (type) {
        case ArgType::Boolean:
            (void)value.get<bool>();
            break;
        case ArgType::Text:
            (void)value.get<std::string>();
            break;
        case ArgType::Any:
            break;
    }
}

}  // namespace

std::string quoted_name(std::string_view name) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\') {
            out += "\\\\";
        } else if (byte < 0x20 || byte == 0x7F) {
            out += "\\u00";
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        } else {
            out += c;
        }
    }
    return out;
}

std::string not_found_error(std::string_view name) {
    return "Command " + quoted_name(name) + " not found";
}

std::string not_allowed_error(std::string_view name) {
    return "Command " + quoted_name(name) + " not allowed by ACL";
}

Status check_args(std::string_view command, std::span<const ArgSpec> specs,
                  const nlohmann::json& args) {
    for (const auto& spec : specs) {
        // A missing key or arguments that are not an object make `at` throw, which ends in the
        // same error text as a wrong type. An optional argument that is present, even as null, is
        // checked like the others.
        if (spec.optional && args.is_object() && !args.contains(spec.key)) continue;
        try {
            check_type(args.at(spec.key), spec.type);
        } catch (const nlohmann::json::exception& e) {
            return fail("invalid args `" + std::string(spec.key) + "` for command `" +
                        std::string(command) + "`: " + e.what());
        }
    }
    return ok();
}

EncodedReply encode_reply(const Reply& reply) {
    if (!reply.ok()) return Error{reply.error()};
    try {
        return reply.value().dump();
    } catch (const nlohmann::json::exception& e) {
        return fail(std::string("the reply could not be encoded: ") + e.what());
    }
}

// Without random bytes the key stays empty, and an empty key never counts as the page's.
CommandTable::CommandTable(const protocol::Table& protocol) : protocol_(protocol) {
    if (auto key = assets::random_nonce(); key) page_key_ = std::move(key.value());
}

// Serving a name again replaces its handler. The entry keeps a span into the protocol table, which
// must therefore outlive this object.
void CommandTable::serve(std::string_view name, Handler handler) {
    const auto named = [name](const protocol::Call& call) { return call.name == name; };
    if (auto c = std::ranges::find_if(protocol_.commands, named); c != protocol_.commands.end()) {
        commands_[std::string(name)] = Entry{c->args, std::move(handler)};
    } else if (auto o = std::ranges::find_if(protocol_.operations, named);
               o != protocol_.operations.end()) {
        operations_[std::string(name)] = Entry{o->args, std::move(handler)};
    } else {
        throw std::logic_error(std::string(name) + " is not in the protocol table");
    }
}

std::vector<std::string_view> CommandTable::unserved() const {
    std::vector<std::string_view> names;
    for (const auto& call : protocol_.commands) {
        if (!commands_.contains(call.name)) names.push_back(call.name);
    }
    for (const auto& call : protocol_.operations) {
        if (!operations_.contains(call.name)) names.push_back(call.name);
    }
    return names;
}

bool CommandTable::is_operation(std::string_view name) const {
    const auto bar = name.find('|');
    // With an area `window`, `window|close` is an operation; `window|` and `close` are not.
    if (bar == std::string_view::npos || bar + 1 == name.size()) return false;
    return std::ranges::find(protocol_.areas, name.substr(0, bar)) != protocol_.areas.end();
}

bool CommandTable::granted(std::string_view name) const {
    return std::ranges::find(protocol_.granted, name) != protocol_.granted.end();
}

void CommandTable::dispatch(std::string_view name, const nlohmann::json& args, const Caller& caller,
                            const Responder& reply) const {
    // This comes before any lookup, so a refused caller gets the same answer whether or not the
    // name exists.
    if (!trusted(caller)) {
        reply(fail(not_allowed_error(name)));
        return;
    }
    const Entry* entry = nullptr;
    if (auto it = commands_.find(name); it != commands_.end()) {
        entry = &it->second;
    } else if (is_operation(name)) {
        // An operation in a known area but without a grant is "not allowed"; one granted but not
        // served falls through to "not found". Commands need no grant.
        if (!granted(name)) {
            reply(fail(not_allowed_error(name)));
            return;
        }
        if (auto op = operations_.find(name); op != operations_.end()) entry = &op->second;
    }
    if (!entry) {
        reply(fail(not_found_error(name)));
        return;
    }
    // Handlers rely on this check and read their required arguments without testing them again.
    if (auto checked = check_args(name, entry->args, args); !checked) {
        reply(Error{checked.error()});
        return;
    }
    try {
        entry->handler(args, reply);
    } catch (const std::exception& e) {
        // A handler bug must not take the program down with it.
        reply(fail(std::string("command ") + std::string(name) + " failed: " + e.what()));
    }
}

void CommandTable::handle_message(std::string_view json_text, const Caller& caller,
                                  const EncodedResponder& send) const {
    // Copies of the responder share this flag through the pointer, so one message gets at most one
    // answer even if a handler replies and then throws.
    auto answered = std::make_shared<bool>(false);
    const Responder reply = [send, answered](Reply result) {
        if (*answered) return;
        auto encoded = encode_reply(result);
        *answered = true;
        send(std::move(encoded));
    };
    if (json_text.size() > kMaxMessageBytes) {
        reply(fail("message too large"));
        return;
    }
    const auto parsed = json_input::parse(json_text);
    if (!parsed) {
        reply(fail(parsed.error() == json_input::kNotJson ? "malformed message"
                                                          : "message refused: " + parsed.error()));
        return;
    }
    const auto& message = parsed.value();
    // The order matters: indexing a const object with a missing key is undefined, so `contains`
    // must be asked first.
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        reply(fail("malformed message"));
        return;
    }
    // Static because `dispatch` takes a reference. The parsed message dies when this function
    // returns, so a handler that answers later must copy what it needs from its arguments.
    static const nlohmann::json empty = nlohmann::json::object();
    const auto args = message.find("args");
    const auto key = message.find("key");
    // The key can only take trust away: a wrong or missing one clears `own_content` on this copy,
    // and `dispatch` then refuses the call. A right key does not help a caller that was not own
    // content to begin with.
    Caller sender = caller;
    if (page_key_.empty() || key == message.end() || !key->is_string() ||
        key->get_ref<const std::string&>() != page_key_) {
        sender.own_content = false;
    }
    dispatch(message["cmd"].get_ref<const std::string&>(),
             args == message.end() || args->is_null() ? empty : *args, sender, reply);
}

}  // namespace kestro
