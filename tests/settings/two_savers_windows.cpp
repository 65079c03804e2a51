// Two hosts saving into one folder on Windows (or under Wine): each save
// replaces the settings file while the other process replaces or reads it.
//
//   two_savers MODULE.dll [SAVES]
//
// Starts itself twice in a scratch folder; each child loads the module,
// connects a bot whose settings differ from the other child's, and has a
// level-12 operator type !afksavesetts SAVES times (default 500), reading
// the file back after each save through the C runtime (a handle that does
// not share deletion, as most programs open a file). A save must answer
// "Idlewarden: Save Complete" every time, and every read must find one
// child's whole file. Exit status 0 when both children saw no failure, 1
// otherwise (the counts are printed), 2 when something could not be set up.
#include <windows.h>  // with WIN32_LEAN_AND_MEAN and NOMINMAX, from the build

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "hostkit/events.h"
#include "hostkit/host_records.h"
#include "hostkit/module_loader.h"
#include "hostkit/scratch_dir.h"

namespace {

std::vector<std::string> replies;

void hostCallback(BotEvent& event) {
    if (event.code == hostkit::wire::SendChat && event.p[3] != 0)
        replies.emplace_back(reinterpret_cast<const char*>(event.p[3]));
}

// The file a child's bot saves: its limit and its one exempt name are the
// child's number, so that each save is whole or not at all.
std::string savedFile(int child) {
    const std::string n = std::to_string(child);
    return "[Settings]\r\nEnabled=1\r\nAfkTime=" + n + "\r\n[Exemptions]\r\nName1=Saver" + n + "\r\n";
}

struct Counts {
    int failedSaves = 0;
    int otherAnswers = 0;
    int brokenReads = 0;
};

// One child: `saves` saves, each followed by a read of the file.
Counts saveMany(const std::string& module, int child, int saves) {
    hostkit::ModuleFile file(module);
    PlayerRecord op{};
    hostkit::fillRecord(op, 1, 12, "Operator", hostkit::wire::SpectatorShip);
    HostPlayerNode node{&op, nullptr};
    HostPlayerList roster{&node};
    // The bot connects in a folder of its own, so that it loads neither
    // child's file; its saves go to the shared folder, the current one.
    const std::string own = "child-" + std::to_string(child);
    std::filesystem::create_directory(own);
    SetCurrentDirectoryA(own.c_str());
    file.send(hostkit::connectEvent(1, hostkit::CurrentVersion, &hostCallback, &roster));
    const std::string limit = std::to_string(child), name = "Saver" + std::to_string(child);
    for (const auto& [command, params] :
         {std::pair{"afktime", limit.c_str()}, std::pair{"addexempt", name.c_str()}, std::pair{"afkstatus", "on"}}) {
        CommandRecord record = hostkit::commandRecord(command, params);
        file.send(hostkit::event(1, hostkit::wire::CommandIssued, hostkit::word(&op), hostkit::word(&record)));
    }
    SetCurrentDirectoryA("..");
    const std::string mine = savedFile(child), theirs = savedFile(3 - child);
    Counts counts;
    CommandRecord save = hostkit::commandRecord("afksavesetts", "");
    for (int i = 0; i < saves; ++i) {
        replies.clear();
        file.send(hostkit::event(1, hostkit::wire::CommandIssued, hostkit::word(&op), hostkit::word(&save)));
        if (replies.size() != 1 ||
            (replies[0] != "Idlewarden: Save Complete" && replies[0] != "Idlewarden: Save Failed")) {
            ++counts.otherAnswers;
        } else if (replies[0] == "Idlewarden: Save Failed") {
            ++counts.failedSaves;
        }
        std::ifstream in("Idlewarden.ini", std::ios::binary);
        std::ostringstream read;
        read << in.rdbuf();
        // A read may meet the moment between two renames and find no file;
        // a file that it finds is one save's whole.
        if (in && read.str() != mine && read.str() != theirs) ++counts.brokenReads;
    }
    return counts;
}

int runChild(const std::string& module, int child, int saves) {
    const Counts counts = saveMany(module, child, saves);
    std::printf("saver %d: %d saves, %d answered Save Failed, %d other answers, %d reads found a broken file\n", child,
                saves, counts.failedSaves, counts.otherAnswers, counts.brokenReads);
    return counts.failedSaves + counts.otherAnswers + counts.brokenReads == 0 ? 0 : 1;
}

// Starts this program as child `child` in the current folder.
HANDLE startChild(const std::string& module, int child, int saves) {
    char self[MAX_PATH];
    if (GetModuleFileNameA(nullptr, self, MAX_PATH) == 0) return nullptr;
    std::string line = "\"" + std::string(self) + "\" \"" + module + "\" " + std::to_string(saves) + " --child " +
                       std::to_string(child);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) {
        return nullptr;
    }
    CloseHandle(process.hThread);
    return process.hProcess;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: two_savers MODULE.dll [SAVES]\n");
        return 2;
    }
    const std::string module = std::filesystem::absolute(argv[1]).string();
    const int saves = argc >= 3 ? std::atoi(argv[2]) : 500;
    if (argc >= 5 && std::string(argv[3]) == "--child") return runChild(module, std::atoi(argv[4]), saves);

    hostkit::ScratchDir scratch;
    if (!scratch.enter("two-savers")) {
        std::fprintf(stderr, "two_savers: no scratch folder\n");
        return 2;
    }
    HANDLE children[2] = {startChild(module, 1, saves), startChild(module, 2, saves)};
    if (children[0] == nullptr || children[1] == nullptr) {
        std::fprintf(stderr, "two_savers: cannot start the savers\n");
        return 2;
    }
    WaitForMultipleObjects(2, children, TRUE, INFINITE);
    int failed = 0;
    for (HANDLE child : children) {
        DWORD status = 1;
        GetExitCodeProcess(child, &status);
        CloseHandle(child);
        failed += status == 0 ? 0 : 1;
    }
    std::fflush(stdout);
    scratch.leave();
    return failed == 0 ? 0 : 1;
}
