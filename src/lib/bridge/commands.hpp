#pragma once
// bridge/: the command table, the protocol's shape, what the page may reach, the assets.

// The bridge's command table: the handlers of the program's own commands and of the platform
// operations granted to the overlay's own content, with one dispatch for both. Names, arguments and
// the grant come from the protocol table.
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "generated/protocol_table.hpp"
#include "lib/result.hpp"

namespace kestro {

using Reply = Result<nlohmann::json>;
// Called once with the reply; a command that never answers (a restart) never calls it.
using Responder = std::function<void(Reply)>;
// A reply as the page receives it: the result as JSON text, or the error text.
using EncodedReply = Result<std::string>;
using EncodedResponder = std::function<void(EncodedReply)>;
using Handler = std::function<void(const nlohmann::json& args, const Responder& reply)>;

using protocol::ArgSpec;
using protocol::ArgType;

// Who sent a call: the window's label and whether the page is the program's own content.
struct Caller {
    std::string window_label;
    bool own_content = false;
};

// Largest message the page may send, as JSON text: the whole board goes in one message, and the
// largest board anyone keeps is a few dozen MiB. A bound on the count of values instead would
// refuse a board the page itself built, which then could never be saved.
inline constexpr std::size_t kMaxMessageBytes = 256u << 20;

class CommandTable {
  public:
    // Each table has its own random page key; see `page_key`.
    explicit CommandTable(const protocol::Table& protocol = protocol::kTable);

    // Serves a command or an operation of the protocol table; its arguments are checked in the
    // table's order before the handler runs. A name the table lacks throws std::logic_error.
    void serve(std::string_view name, Handler handler);

    // The protocol's commands and operations that nothing serves yet.
    std::vector<std::string_view> unserved() const;

    void dispatch(std::string_view name, const nlohmann::json& args, const Caller& caller,
                  const Responder& reply) const;

    // Decodes one message of the page ({"cmd": name, "args": {...}, "key": page key}) and
    // dispatches it. The reply is encoded before it counts as given, so a result that cannot be
    // encoded still answers, with an error; later replies to the same message are dropped.
    void handle_message(std::string_view json_text, const Caller& caller,
                        const EncodedResponder& reply) const;

    // Only the bridge script in the main frame knows this key and sends it with every message;
    // a sub-frame, which can post to the handler too, cannot read it.
    const std::string& page_key() const { return page_key_; }

  private:
    struct Entry {
        std::span<const ArgSpec> args;
        Handler handler;
    };
    bool is_operation(std::string_view name) const;
    bool granted(std::string_view name) const;

    const protocol::Table& protocol_;
    std::string page_key_;
    std::map<std::string, Entry, std::less<>> commands_;
    std::map<std::string, Entry, std::less<>> operations_;
};

// A command name as error texts show it: control characters (a NUL above all, which would end the
// text early on its way out) and backslashes are escaped, everything else is kept as sent.
std::string quoted_name(std::string_view name);
std::string not_found_error(std::string_view name);

// The reply as JSON text; a result that is not valid text (bytes that are not UTF-8) becomes an
// error.
EncodedReply encode_reply(const Reply& reply);
std::string not_allowed_error(std::string_view name);

// Checks the arguments in table order; the first problem gives the bridge's "invalid args" text.
Status check_args(std::string_view command, std::span<const ArgSpec> specs,
                  const nlohmann::json& args);

}  // namespace kestro
