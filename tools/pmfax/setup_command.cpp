// pmfax setup: finds the installation folder, makes it ready, and prints the settings.
#include <cstdio>

#include "command.h"
#include "pelmar/platform/install_folder.h"
#include "pelmar/platform/data_paths.h"

namespace pmfax {

int runSetup(const std::vector<std::string>& args) {
    if (!args.empty()) {
        std::fprintf(stderr, "pmfax setup takes no arguments\n");
        return 2;
    }
    pelmar::UserConfig config;
    std::filesystem::path folder = pelmar::locateInstallFolder(config);
    if (pelmar::Status ready = pelmar::prepareInstallFolder(folder); !ready) {
        std::fprintf(stderr, "pmfax: %s\n", ready.message().c_str());
        return 1;
    }
    std::printf("Installation folder: %s\n", folder.c_str());
    return 0;
}

}  // namespace pmfax
