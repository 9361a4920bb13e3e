#include "support/SystemHostsNamespace.h"

#include <fstream>
#include <iterator>

namespace velocitor {

std::string ReadFileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

std::string SystemHostsNamespace::EtcFile(const std::string& name) const {
    return dir_.File("ns/etc") + (name.empty() ? "" : "/" + name);
}

void SystemHostsNamespace::WriteHosts(const std::string& content) const {
    dir_.Write("ns/etc/hosts", content);
}

std::string SystemHostsNamespace::Hosts() const {
    return ReadFileBytes(EtcFile("hosts"));
}

ProgramRun SystemHostsNamespace::Run(const std::vector<std::string>& options,
                                     const std::vector<std::string>& command,
                                     const std::string& input) const {
    std::vector<std::string> args{VELOCITOR_TEST_SUPPORT_DIR "/system-hosts-namespace"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(dir_.File("ns"));
    args.push_back("--");
    args.insert(args.end(), command.begin(), command.end());
    return RunProgramWithInput(args, input);
}

} // namespace velocitor
