// Stands for a newer program in the update tests: it only says that it ran, in a file in HOME.
#include <cstdlib>
#include <fstream>
#include <string>

int main() {
    const char* home = std::getenv("HOME");
    if (!home) return 1;
    std::ofstream(std::string(home) + "/new-version-ran") << "0.31.0\n";
    return 0;
}
