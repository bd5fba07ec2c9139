#include "data_file.hpp"

namespace kestro::data_file {

Result<std::string> read(std::string_view) {
    return fail("data files are not supported yet");
}

Status write(std::string_view, std::string_view) {
    return fail("data files are not supported yet");
}

}  // namespace kestro::data_file
