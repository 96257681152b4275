// pigmenta-cli-render: the render command on its own, started by pigmenta-cli.
#include "cli/RenderCommand.h"

#include <iostream>

int main(int argc, char* argv[]) {
    return pigmenta::cli::render(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
