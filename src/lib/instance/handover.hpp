#pragma once
// instance/: one instance per user and one writer per data folder, restart, orderly exit.

// The message a second start sends to the running instance: its working folder and its
// arguments. Framed as "KSTO", a 32-bit big-endian body length, then the body: a 32-bit count and
// that many length-prefixed strings, the folder first. Plain C++ so the launcher can use it
// without the toolkit.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "lib/result.hpp"

namespace kestro::handover {

struct Launch {
    std::string folder;
    std::vector<std::string> arguments;
};

inline constexpr std::size_t kMaxMessage = 64 * 1024;
inline constexpr std::size_t kMaxArguments = 1024;
// The running instance's one-byte answer once it has taken the launch.
inline constexpr char kAck = 'K';

// Fails when the launch does not fit the limits or a string holds a NUL byte.
Result<std::string> encode(const Launch& launch);

enum class Progress { Incomplete, Complete, Refused };

struct Decoded {
    Progress progress = Progress::Incomplete;
    Launch launch;       // when Complete
    std::string reason;  // when Refused
};

// Reads what has arrived so far. Incomplete asks for more bytes; anything that can never become a
// valid message (wrong start, over the limits, bytes past the end) is Refused at once.
Decoded decode(std::string_view bytes);

}  // namespace kestro::handover
