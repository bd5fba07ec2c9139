/*
 * Registers the "store|…" operations by literal name, each with the list of arguments it takes and
 * a handler. The handlers share on_store, which turns the "path" argument into an open store,
 * answers with the error if that fails, and otherwise replies with the body's result. Operations
 * that only change the store answer null, while queries answer with JSON built from it. Saving is
 * an operation of its own, which the changing handlers do not trigger.
 */
#include "store_operations.hpp"

namespace kestro {

namespace {

using nlohmann::json;

// An operation on one open store; the store's own errors become the reply.
template <class Body>
Handler on_store(KvStores& stores, Body body) {
    // The lambda outlives this call, so `stores` must exist for as long as the table can run the
    // handler. The body is captured by value because the argument passed in is a temporary.
    return [&stores, body](const json& args, const Responder& reply) {
        auto store = stores.open(args.at("path").get_ref<const std::string&>());
        // A failed open ends here with exactly one reply; the body runs only with a valid store to
        // dereference.
        if (!store) {
            reply(Error{store.error()});
            return;
        }
        reply(body(*store.value(), args));
    };
}

// Throws when "key" is absent or not a string. The result refers to the string inside `args`, so
// no copy is made and it is valid only while `args` lives.
const std::string& key_of(const json& args) {
    return args.at("key").get_ref<const std::string&>();
}

}  // namespace

void register_store_operations(CommandTable& table, KvStores& stores) {
    // The names here must match the strings the handlers look up with at(), "path" in on_store and
    // "key" in key_of; renaming one side alone would make the lookup throw.
    const ArgSpec path{"path", ArgType::Text};
    const ArgSpec key{"key", ArgType::Text};

    // The body has nothing to do, since on_store has already opened the store by then. Null
    // therefore means that opening succeeded.
    table.add_operation("store|load", {path}, on_store(stores, [](KvStore&, const json&) -> Reply {
                            return json(nullptr);
                        }));
    table.add_operation(
        "store|get", {path, key}, on_store(stores, [](KvStore& store, const json& args) -> Reply {
            auto value = store.get(key_of(args));
            // For a key holding 5 the reply is {"found":true,"value":5}, for an unknown key
            // {"found":false,"value":null}. Callers need "found" because null may itself be a
            // stored value.
            return json{{"found", value.has_value()}, {"value", value ? *value : json(nullptr)}};
        }));
    // "value" is declared as Any, as a store entry may be JSON of whatever type, unlike the two
    // text arguments.
    table.add_operation("store|set", {path, key, {"value", ArgType::Any}},
                        on_store(stores, [](KvStore& store, const json& args) -> Reply {
                            store.set(key_of(args), args.at("value"));
                            return json(nullptr);
                        }));
    table.add_operation("store|has", {path, key},
                        on_store(stores, [](KvStore& store, const json& args) -> Reply {
                            return json(store.has(key_of(args)));
                        }));
    table.add_operation("store|delete", {path, key},
                        on_store(stores, [](KvStore& store, const json& args) -> Reply {
                            // The reply is the store's own answer, true when the key was there, so
                            // deleting an unknown key is no error.
                            return json(store.remove(key_of(args)));
                        }));
    table.add_operation(
        "store|keys", {path},
        on_store(stores, [](KvStore& store, const json&) -> Reply { return json(store.keys()); }));
    table.add_operation("store|values", {path},
                        on_store(stores, [](KvStore& store, const json&) -> Reply {
                            return json(store.values());
                        }));
    table.add_operation("store|entries", {path},
                        on_store(stores, [](KvStore& store, const json&) -> Reply {
                            // Starting from json::array makes an empty store answer [] and not
                            // null, which a default-constructed json would give.
                            auto list = json::array();
                            for (auto& [k, v] : store.entries())
                                list.push_back(json::array({k, v}));
                            return list;
                        }));
    table.add_operation("store|length", {path},
                        on_store(stores, [](KvStore& store, const json&) -> Reply {
                            return json(store.length());
                        }));
    table.add_operation("store|clear", {path},
                        on_store(stores, [](KvStore& store, const json&) -> Reply {
                            // Only the store in memory is emptied by this handler; "store|save"
                            // has to follow for the file to change.
                            store.clear();
                            return json(nullptr);
                        }));
    table.add_operation("store|reset", {path},
                        on_store(stores, [](KvStore& store, const json&) -> Reply {
                            store.reset();
                            return json(nullptr);
                        }));
    table.add_operation("store|reload", {path},
                        on_store(stores, [](KvStore& store, const json&) -> Reply {
                            auto reloaded = store.reload([](const std::string&) {});
                            if (!reloaded) return Error{reloaded.error()};
                            return json(nullptr);
                        }));
    table.add_operation("store|save", {path},
                        on_store(stores, [](KvStore& store, const json&) -> Reply {
                            auto saved = store.save();
                            // The error is wrapped anew because a Status and a Reply are different
                            // result types.
                            if (!saved) return Error{saved.error()};
                            return json(nullptr);
                        }));
}

}  // namespace kestro
