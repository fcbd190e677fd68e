// Writes halvexctl's bash completion from its template (argument 1) to the
// file of argument 2, with the lists of commands and options filled in.
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "ctl_completion.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: halvexctl_completion_lists TEMPLATE OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    const std::string script_template{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (!in && !in.eof()) {
        std::cerr << argv[1] << ": cannot be read\n";
        return 1;
    }
    const std::string script = halvex::ctl::completion_script(script_template);
    if (script == script_template) {
        std::cerr << argv[1] << ": has no line @HALVEXCTL_COMPLETION_LISTS@\n";
        return 1;
    }
    std::ofstream out(argv[2], std::ios::binary | std::ios::trunc);
    out << script;
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": cannot be written\n";
        return 1;
    }
    return 0;
}
