#include "cli/Commands.h"
#include "gcode/MappedInput.h"

#include <iostream>

int main(int argc, char* argv[]) {
    // A command reads its file and is done: large files are mapped, not copied.
    pigmenta::allowMappedInput();
    return pigmenta::cli::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
