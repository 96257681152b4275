#include "cli/Commands.h"

#include <iostream>

int main(int argc, char* argv[]) {
    return pigmenta::cli::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
