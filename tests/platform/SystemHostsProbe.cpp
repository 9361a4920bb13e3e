// Run by the tests as the user nobody inside their namespace (tests/support/
// system-hosts-namespace): applies edits to the system's hosts file through PkexecHostsEditor,
// as the program does, and looks names up through the system's resolver with getent. Prints
// one line per step on standard output, the editor's reasons on standard error.
//
// Usage: velocitor_system_hosts_probe HELPER STEP...
//   STEP: "set NAME ADDRESS", "delete NAME", "replace NAME ADDRESS" (several joined by ";" go
//   as one list), or "getent NAME"

#include "platform/PkexecHostsEditor.h"
#include "support/Process.h"
#include "support/ScriptedBlockedWait.h"

#include <iostream>
#include <sstream>

namespace {

const char* StatusName(velocitor::SystemEditStatus status) {
    using velocitor::SystemEditStatus;
    switch (status) {
    case SystemEditStatus::Written:
        return "Written";
    case SystemEditStatus::Refused:
        return "Refused";
    case SystemEditStatus::Unreadable:
        return "Unreadable";
    case SystemEditStatus::WriteFailed:
        return "WriteFailed";
    case SystemEditStatus::NotAuthorized:
        return "NotAuthorized";
    case SystemEditStatus::Dismissed:
        return "Dismissed";
    case SystemEditStatus::NoAgent:
        return "NoAgent";
    case SystemEditStatus::NoPkexec:
        return "NoPkexec";
    case SystemEditStatus::NoHelper:
        return "NoHelper";
    case SystemEditStatus::Failed:
        return "Failed";
    }
    return "?";
}

// getent's answer with its spacing made single: "ADDRESS NAME", or "no answer".
std::string Lookup(const std::string& name) {
    const velocitor::ProgramResult result = velocitor::RunProgram({"getent", "hosts", name});
    if (result.exitCode != 0) {
        return "no answer";
    }
    std::istringstream words(result.output);
    std::string word, answer;
    while (words >> word) {
        answer += (answer.empty() ? "" : " ") + word;
    }
    return answer;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::cerr << "usage: velocitor_system_hosts_probe HELPER STEP...\n";
        return 64;
    }
    // As inside a busy step of the program: the wait must hand the windows their turns.
    velocitor::ScriptedBlockedWait busy;
    velocitor::PkexecHostsEditor editor(argv[1], busy);
    for (int i = 2; i < argc; ++i) {
        const std::string step = argv[i];
        if (step.rfind("getent ", 0) == 0) {
            std::cout << step << ": " << Lookup(step.substr(7)) << "\n";
            continue;
        }
        std::vector<velocitor::HostEdit> edits;
        std::istringstream list(step);
        std::string one;
        while (std::getline(list, one, ';')) {
            std::istringstream words(one);
            std::string verb;
            velocitor::HostEdit edit{velocitor::HostEdit::Kind::Set, {}, {}};
            words >> verb >> edit.name >> edit.address;
            edit.kind = verb == "delete"    ? velocitor::HostEdit::Kind::Delete
                        : verb == "replace" ? velocitor::HostEdit::Kind::Replace
                                            : velocitor::HostEdit::Kind::Set;
            edits.push_back(edit);
        }
        const int yieldsBefore = busy.Yields();
        const velocitor::SystemEditResult result = editor.Apply(edits);
        std::cout << step << ": " << StatusName(result.status);
        for (const std::string& name : result.outside) {
            std::cout << " outside " << name;
        }
        for (const std::string& name : result.missing) {
            std::cout << " missing " << name;
        }
        // Judged from the file alone, without the helper, there is nothing to wait for.
        const bool judged = result.status == velocitor::SystemEditStatus::Unreadable ||
                            result.status == velocitor::SystemEditStatus::Refused;
        if (!judged && busy.Yields() == yieldsBefore) {
            std::cout << " (the windows had no turn while it waited)";
        }
        std::cout << "\n";
        if (!result.reason.empty()) {
            std::cerr << step << ": " << result.reason << "\n";
        }
    }
    return 0;
}
