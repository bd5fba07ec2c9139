/*
 * Connects the page's store operations to the open KvStore objects. Each request passes through
 * on_store, which looks up the store named by "path", runs a small body on it and sends what the
 * body returns as the reply. Bodies return a JSON value, or an Error when a save fails. Changes
 * made by set, delete, clear and reset are not followed by a save here, so the page has to ask for
 * one itself.
 */
#include "lib/store/store_operations.hpp"

namespace kestro {

namespace {

using nlohmann::json;

// An operation on one open store; the store's own errors become the reply.
template <class Body>
Handler on_store(KvStores& stores, Body body) {
    // `stores` is held by reference and must outlive the handlers in the table; `body` is copied
    // into each handler.
    return [&stores, body](const json& args, const Responder& reply) {
        // at() and get_ref throw when "path" is missing or is not a string, before any store is
        // opened.
        auto store = stores.open(args.at("path").get_ref<const std::string&>());
        if (!store) {
            reply(Error{store.error()});
            return;
        }
        reply(body(*store.value(), args));
    };
}

const std::string& key_of(const json& args) {
    // The reference points into `args`, so it must not be kept beyond the request.
    return args.at("key").get_ref<const std::string&>();
}

// What the page hears of a store's file: null when it was read (or missing), otherwise where the
// damaged copy went or which file cannot be read, so that it can tell the user.
json load_reply(const StoreLoad& load) {
    // The page tells the cases apart by which key is present, so "keptAside" and "unreadable" must
    // not appear together.
    switch (load.kind) {
        case StoreLoad::Kind::Loaded:
            return nullptr;
        case StoreLoad::Kind::KeptAside:
            return {{"keptAside", load.path.string()}};
        case StoreLoad::Kind::Unreadable:
            return {{"unreadable", load.path.string()}, {"error", load.error}};
    }
    // Each kind returns inside the switch; this line serves only a value outside the enum.
    return nullptr;
}

}  // namespace

void register_store_operations(CommandTable& table, KvStores& stores) {
    table.serve(protocol::operation::kStoreLoad,
                on_store(stores, [](KvStore& store, const json&) -> Reply {
                    // Reading happens in on_store's open, on first use. The body just reports the
                    // latest read, so a second load does not fetch the file again.
                    return load_reply(store.last_load());
                }));
    table.serve(
        protocol::operation::kStoreGet,
        on_store(stores, [](KvStore& store, const json& args) -> Reply {
            auto value = store.get(key_of(args));
            // "found" separates a missing key from a stored null: both carry a null "value", but
            // only the stored one has "found" true.
            return json{{"found", value.has_value()}, {"value", value ? *value : json(nullptr)}};
        }));
    table.serve(protocol::operation::kStoreSet,
                on_store(stores, [](KvStore& store, const json& args) -> Reply {
                    // A missing "value" throws from at(), whereas an explicit null is stored like
                    // other values.
                    store.set(key_of(args), args.at("value"));
                    return json(nullptr);
                }));
    table.serve(protocol::operation::kStoreHas,
                on_store(stores, [](KvStore& store, const json& args) -> Reply {
                    return json(store.has(key_of(args)));
                }));
    table.serve(protocol::operation::kStoreDelete,
                on_store(stores, [](KvStore& store, const json& args) -> Reply {
                    return json(store.remove(key_of(args)));
                }));
    table.serve(
        protocol::operation::kStoreKeys,
        on_store(stores, [](KvStore& store, const json&) -> Reply { return json(store.keys()); }));
    table.serve(protocol::operation::kStoreValues,
                on_store(stores, [](KvStore& store, const json&) -> Reply {
                    return json(store.values());
                }));
    table.serve(protocol::operation::kStoreEntries,
                on_store(stores, [](KvStore& store, const json&) -> Reply {
                    auto list = json::array();
                    // The object {"a":1,"b":2} goes out as [["a",1],["b",2]]. json::array is
                    // spelled out because nlohmann::json can take a braced list of pairs that
                    // start with strings for an object.
                    for (auto& [k, v] : store.entries()) list.push_back(json::array({k, v}));
                    return list;
                }));
    table.serve(protocol::operation::kStoreLength,
                on_store(stores, [](KvStore& store, const json&) -> Reply {
                    return json(store.length());
                }));
    table.serve(protocol::operation::kStoreClear,
                on_store(stores, [](KvStore& store, const json&) -> Reply {
                    store.clear();
                    return json(nullptr);
                }));
    table.serve(protocol::operation::kStoreReset,
                on_store(stores, [](KvStore& store, const json&) -> Reply {
                    store.reset();
                    return json(nullptr);
                }));
    table.serve(protocol::operation::kStoreReload,
                on_store(stores, [](KvStore& store, const json&) -> Reply {
                    // The reply has the same form as for a load, so damage that came about since
                    // the first read reaches the page too.
                    return load_reply(store.reload());
                }));
    table.serve(protocol::command::kKeepStoreAside,
                on_store(stores, [](KvStore& store, const json&) -> Reply {
                    // After a successful move the reply carries "keptAside" with the new path; if
                    // the move fails, the store refuses later saves.
                    return load_reply(store.keep_aside());
                }));
    table.serve(protocol::operation::kStoreSave,
                on_store(stores, [](KvStore& store, const json&) -> Reply {
                    auto saved = store.save();
                    // A refused save, such as one after an unreadable load, reaches the page as an
                    // error instead of null.
                    if (!saved) return Error{saved.error()};
                    return json(nullptr);
                }));
}

}  // namespace kestro
