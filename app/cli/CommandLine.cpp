#include "CommandLine.h"

#include <cstdio>
#include <string>

namespace kv::cli {

int run(int argc, char** argv) {
    std::fprintf(stderr, "Nieznane polecenie: %s\n", argc > 1 ? argv[1] : "");
    return 2;
}

}  // namespace kv::cli
