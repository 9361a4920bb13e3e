// Writes the fuzz target's first inputs into a folder: indexes of hosts files as the block's
// writers build them (a few names, a block of 500, addresses shared and answered before).
//
// Usage: velocitor_index_seeds FOLDER

#include "hostsblock/HostsIndex.h"

#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: velocitor_index_seeds FOLDER\n";
        return 2;
    }
    const velocitor::HostsFileStamp stamp{2049, 131077, 4242, 1767225600, 123456789};
    const std::string begin = "# BEGIN Velocitor\n";
    const std::string end = "# END Velocitor\n";
    std::string many;
    for (int i = 0; i < 500; ++i) {
        many += "10.0." + std::to_string(i / 250) + "." + std::to_string(i % 250) + " site-" +
                std::to_string(i) + ".example\n";
    }
    const std::string files[] = {
        begin + "10.0.0.1 alpha.example\n" + end,
        "127.0.0.1 localhost\n10.0.0.2 admin.example\n" + begin +
            "0.0.0.0 failed.example\n10.0.0.1 Alpha.Example\n10.0.0.2 bravo.example\n"
            "10.0.0.1 charlie.example\n" +
            end,
        begin + many + end,
    };
    int n = 0;
    for (const std::string& file : files) {
        const std::string index = velocitor::BuildHostsIndex(file, stamp);
        std::ofstream(std::string(argv[1]) + "/seed-" + std::to_string(n++), std::ios::binary)
            << index;
    }
    return 0;
}
