#pragma once

#include "support/TempDir.h"

#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>

namespace velocitor {

// A real dnsmasq on 127.0.0.1 and a free port, answering A records from a hosts-style file
// and NXDOMAIN for every other name (it asks no one else). Stopped by its pid when the
// object goes, also when the test fails.
//
//   Dnsmasq dns({{"known.test", "10.0.0.1"}});
//   settings.dnsServers = {dns.Server()};   // "127.0.0.1:<port>"
//   dns.SetRecord("known.test", "10.0.0.2"); // rewrites the file, SIGHUP, waits until served
//
// Start-up and every record change throw std::runtime_error (a test error) when dnsmasq does
// not come up or does not serve the new records within a few seconds.
class Dnsmasq {
public:
    using Records = std::map<std::string, std::string>; // name -> IPv4 address

    explicit Dnsmasq(std::initializer_list<Records::value_type> records = {});
    ~Dnsmasq();
    Dnsmasq(const Dnsmasq&) = delete;
    Dnsmasq& operator=(const Dnsmasq&) = delete;

    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }
    pid_t Pid() const { return pid_; }
    const Records& CurrentRecords() const { return records_; }

    // Replaces all records / adds or changes one / removes one, and returns when the server
    // answers accordingly.
    void SetRecords(Records records);
    void SetRecord(const std::string& name, const std::string& address);
    void RemoveRecord(const std::string& name);

    // One A query straight to 127.0.0.1:port, independent of the resolver under test:
    // the address, "" when the server answers without one (NXDOMAIN), nullopt when no
    // answer came within timeoutMs.
    static std::optional<std::string> Query(int port, const std::string& name, int timeoutMs = 500);

private:
    bool TryStart();
    void WriteRecords() const;
    void WaitUntilServed() const;
    void Stop();

    TempDir dir_;
    Records records_;
    Records removed_; // names that must no longer resolve, until served so
    int port_ = 0;
    pid_t pid_ = -1;
};

// A DNS server that never answers: a UDP socket bound on 127.0.0.1 and never read. Queries
// sent to it are swallowed, so a lookup can only time out.
class DeadDnsServer {
public:
    DeadDnsServer();
    ~DeadDnsServer();
    DeadDnsServer(const DeadDnsServer&) = delete;
    DeadDnsServer& operator=(const DeadDnsServer&) = delete;

    std::string Server() const { return "127.0.0.1:" + std::to_string(port_); }
    int Port() const { return port_; }

private:
    int socket_ = -1;
    int port_ = 0;
};

} // namespace velocitor
