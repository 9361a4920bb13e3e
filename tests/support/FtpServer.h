#pragma once

#include "platform/Settings.h"
#include "support/TempDir.h"

#include <string>
#include <sys/types.h>

namespace velocitor {

// A real FTP server (pyftpdlib, tests/support/ftp_server.py) on 127.0.0.1 and a port the
// system picked, serving a temporary folder to one user. Stopped by its pid when the object
// goes, also when the test fails.
//
//   FtpServer ftp;                                 // plain
//   FtpServer ftps(FtpServer::Options{.tls = true}); // explicit FTPS with a test CA
//   ftp.Put("updates.txt", "4.23\r\n...");
//   ftp.Configure(settings);                        // [Update] Host, Port, User, Password...
//
// Start-up throws std::runtime_error (a test error) with the server's log when it does not
// come up within a few seconds.
class FtpServer {
public:
    struct Options {
        bool tls = false; // require TLS; the CA is made by the server at start
        long rate = 0;    // bytes per second of a download; 0: no limit
    };

    FtpServer() : FtpServer(Options{}) {}
    explicit FtpServer(Options options);
    ~FtpServer();
    FtpServer(const FtpServer&) = delete;
    FtpServer& operator=(const FtpServer&) = delete;

    std::string Host() const { return "127.0.0.1"; }
    int Port() const { return port_; }
    std::string User() const { return "velocitor"; }
    std::string Password() const { return "s3cret-Pw!"; }
    // The test CA's certificate (PEM); empty for a plain server.
    std::string CaFile() const;
    pid_t Pid() const { return pid_; }

    // Puts a file into the served folder; returns its native path.
    std::string Put(const std::string& name, const std::string& content) const;
    // What the server logged so far (logins, transfers).
    std::string Log() const;

    // [Update]: host, port, user, password; Tls=require and CaFile for a TLS server, else
    // Tls=off.
    void Configure(Settings& settings) const;

private:
    void Stop();

    TempDir dir_;
    bool tls_;
    int port_ = 0;
    pid_t pid_ = -1;
};

} // namespace velocitor
