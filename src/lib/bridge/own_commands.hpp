#pragma once

namespace kestro {

class Host;

// The program's own commands, with their arguments in table order.
void register_own_commands(Host& host);

}  // namespace kestro
