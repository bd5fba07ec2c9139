#pragma once
#include "lib/bridge/commands.hpp"
#include "lib/store/kv_store.hpp"

namespace kestro {

// The key-value store's platform operations ("store|get" and the rest). Every call names its store
// by file name under `path`; the store is loaded on first use.
void register_store_operations(CommandTable& table, KvStores& stores);

}  // namespace kestro
