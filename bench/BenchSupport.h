#pragma once

// What the benchmarks share: the database at full scale (32,767 lines) on a temporary drive
// C:, and the pairs of a case and its floor whose ratio the run prints at its end.

#include "platform/MessageBox.h"
#include "platform/Resolver.h"
#include "platform/Settings.h"

#include <string>
#include <vector>

namespace velocitor {

class NoMessageBox : public IMessageBox {
public:
    int Show(const std::string& text, int flags, const std::string& title) override;
};

class NoResolver : public IResolver {
public:
    void SetHostAddress(const std::string&) override {}
    std::string HostAddress() const override { return {}; }
    void SetHostName(const std::string&) override {}
    void Lookup() override {}
};

// Lines as a user's database holds them: the header and resolved web hosts, 32,767 in all.
std::vector<std::string> RealisticLines();
std::string CrLfJoin(const std::vector<std::string>& lines);

struct Scene {
    Scene();
    ~Scene();
    Scene(const Scene&) = delete;
    Scene& operator=(const Scene&) = delete;

    void WriteHosts(bool sortedFile) const;

    std::string driveC;
    std::string hostsFile;
    std::vector<std::string> lines;
    std::vector<std::string> sortedLines;
    std::string sortedText;
    std::string shuffledText;
    std::string lastName;
    std::string middleName;
    Settings settings;
};

Scene& TheScene();

// The run prints caseRun / floorRun for each pair after all benchmarks (names as Google
// Benchmark reports them). goal 0: no goal, the ratio is only shown.
void AddRatio(const std::string& title, const std::string& caseRun, const std::string& floorRun,
              double goal = 0);

} // namespace velocitor
