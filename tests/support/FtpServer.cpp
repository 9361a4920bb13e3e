/*
 * Runs the Python FTP server as a child process for the lifetime of the object. The constructor
 * starts it and polls for the port file, which serves as the sign that the server is up.
 * Afterwards Put fills the served folder, Configure copies the connection data into the settings,
 * and Log reads the server's output. The destructor stops the child.
 */
#include "support/FtpServer.h"

#include "support/Process.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <vector>

namespace velocitor {

namespace {

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

} // namespace

FtpServer::FtpServer(Options options) : tls_(options.tls) {
    using namespace std::chrono_literals;
    std::filesystem::create_directories(dir_.File("root"));
    std::filesystem::create_directories(dir_.File("tls"));
    std::vector<std::string> args = {
        "/usr/bin/python3", VELOCITOR_TEST_SUPPORT_DIR "/ftp_server.py",
        "--root",           dir_.File("root"),
        "--user",           User(),
        "--password",       Password(),
        "--port-file",      dir_.File("port")};
    if (options.tls) {
        args.insert(args.end(), {"--tls-dir", dir_.File("tls")});
    }
    if (options.rate > 0) {
        args.insert(args.end(), {"--rate", std::to_string(options.rate)});
    }
    const std::string log = dir_.File("server.log");
    pid_ = StartProgram(args, log);

    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
        int status = 0;
        // A child that has ended is reaped by this call. Its pid may then be reused, so it is
        // cleared before Stop could signal it.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            break;
        }
        const std::string port = ReadText(dir_.File("port"));
        if (!port.empty()) {
            port_ = std::stoi(port);
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    // The destructor does not run when a constructor throws, so the child must be stopped here.
    // The log is read while dir_ still exists.
    Stop();
    throw std::runtime_error("the FTP server did not start:\n" + ReadText(log));
}

FtpServer::~FtpServer() {
    Stop();
}

// Can be called again: StopProgram ignores the -1 left behind.
void FtpServer::Stop() {
    StopProgram(pid_);
    pid_ = -1;
}

std::string FtpServer::CaFile() const {
    return tls_ ? dir_.File("tls/ca.pem") : std::string();
}

std::string FtpServer::Log() const {
    return ReadText(dir_.File("server.log"));
}

std::string FtpServer::Put(const std::string& name, const std::string& content) const {
    return dir_.Write("root/" + name, content);
}

// Plain servers get TlsMode::Off and an empty CA path, overwriting values from an earlier
// Configure.
void FtpServer::Configure(Settings& settings) const {
    settings.updateHost = Host();
    settings.updatePort = port_;
    settings.updateUser = User();
    settings.updatePassword = Password();
    settings.updateTls = tls_ ? TlsMode::Require : TlsMode::Off;
    settings.updateCaFile = CaFile();
}

} // namespace velocitor
