// The trace module file as a host loads it: the module file beside it, what
// it says when that is unusable, and unload.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "child_process.h"
#include "fake_host.h"
#include "hostkit/virtual_clock.h"
#include "scratch_dir.h"

namespace {

namespace fs = std::filesystem;

// The trace module copied into the scratch directory, with `module` (or
// nothing) beside it as idlewarden.so.
fs::path installTrace(const char* module) {
    fs::copy_file(IDLEWARDEN_TRACE_PATH, "idlewarden-trace.so");
    if (module != nullptr) fs::copy_file(module, "idlewarden.so");
    return fs::current_path() / "idlewarden-trace.so";
}

// What stands in the trace module's way is said once in the host's log, to
// the first bot that gives a callback (a Connect without one gets
// nothing, and a Connect without a roster is no matter); whatever else
// reaches the host is the module's.
TEST(TraceModule, SaysOnceWhatStandsInItsWay) {
    struct Case {
        const char* module;  // beside the trace module, or none
        bool folderTaken;    // a file named as the traces folder
        const char* says;    // DIR: the scratch directory
    };
    const std::string module = test::builtModule();
    for (const Case& c :
         {Case{nullptr, false, "DIR/idlewarden.so is missing or cannot be loaded; no event reaches the module"},
          Case{NO_TALK_MODULE_PATH, false, "DIR/idlewarden.so has no entry point talk; no event reaches the module"},
          Case{module.c_str(), true,
               "cannot write a trace in DIR/idlewarden-traces; events reach the module unrecorded"}}) {
        SCOPED_TRACE(c.says);
        test::ScratchDir dir;
        const fs::path trace = installTrace(c.module);
        if (c.folderTaken) test::ScratchDir::write("idlewarden-traces", "a file");
        const virtual_clock::Scope clock(0);
        test::AnswerLog host;
        {
            test::ModuleFile loaded(trace.string());
            test::Players players;
            loaded.send(test::connectEvent(3, test::version(6, 6), nullptr, &players.list));
            loaded.send(test::connectEvent(2, test::version(6, 6), test::AnswerLog::callback(), nullptr));
            for (uintptr_t handle : {1, 2, 1}) {
                loaded.send(
                    test::connectEvent(handle, test::version(6, 6), test::AnswerLog::callback(), &players.list));
                loaded.send(test::event(handle, RosterReset));
            }
        }
        const std::vector<test::Sent> sent = host.take();
        std::string says = c.says;
        says.replace(says.find("DIR"), 3, dir.path.string());
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0].text, "Idlewarden trace: " + says);
        EXPECT_EQ(sent[0].handle, 2u);
        // The module's own lines: one for each Connect with a callback.
        EXPECT_EQ(sent.size(), c.folderTaken ? 5u : 1u);
        for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i].text, "DLL plugin connected.");
        if (c.folderTaken) {
            EXPECT_EQ(test::ScratchDir::read("idlewarden-traces"), "a file");
        } else {
            EXPECT_FALSE(fs::exists("idlewarden-traces"));
        }
    }
}

// The trace goes into the current directory, whatever its name: one that
// ends in a digit 0, one with a blank.
TEST(TraceModule, WritesItsTraceInTheCurrentDirectory) {
    for (const char* folder : {"run0", "10", "with blank 0"}) {
        SCOPED_TRACE(folder);
        test::ScratchDir dir;
        fs::create_directory(folder);
        fs::current_path(folder);
        const fs::path trace = installTrace(test::builtModule().c_str());
        const virtual_clock::Scope clock(0);
        test::AnswerLog host;
        {
            test::ModuleFile loaded(trace.string());
            loaded.send(test::connectEvent(1, test::version(6, 6), test::AnswerLog::callback(), nullptr));
        }
        EXPECT_EQ(host.takeLines(), std::vector<std::string>{"log: DLL plugin connected."});
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir.path / folder / "idlewarden-traces")) {
            names.push_back(entry.path().filename().string());
        }
        ASSERT_EQ(names.size(), 1u);
        EXPECT_TRUE(std::regex_match(names[0], std::regex("[0-9]{8}-[0-9]{6}-[0-9]+[.]scn"))) << names[0];
    }
}

// The trace's file cannot grow (a child with a small file-size limit): the
// trace stops, cut where the limit stopped it, every answer still reaches
// the host, and the next Connect with a callback is told once.
TEST(TraceModule, AWriteThatFailsStopsTheTraceAndIsSaidOnce) {
    test::ScratchDir dir;
    const fs::path trace = installTrace(test::builtModule().c_str());
    const int result = test::inChild([&] {
        test::FileSizeLimit limit;
        if (!limit.set(4096)) return 2;
        const virtual_clock::Scope clock(0);
        test::AnswerLog host;
        {
            test::ModuleFile loaded(trace.string());
            test::Players players;
            PlayerRecord* ann = players.join(3, 0, "Ann", 1);
            test::Command about("about", "");
            loaded.send(test::connectEvent(1, test::version(6, 6), test::AnswerLog::callback(), &players.list));
            for (int i = 0; i < 200; ++i) {
                virtual_clock::advance(1001);  // written at once
                loaded.send(test::event(1, CommandIssued, test::word(ann), test::word(about.get())));
            }
            loaded.send(test::connectEvent(2, test::version(6, 6), test::AnswerLog::callback(), &players.list));
            loaded.send(test::connectEvent(1, test::version(6, 6), test::AnswerLog::callback(), &players.list));
        }
        if (!limit.lift()) return 2;
        std::string lines;
        for (const std::string& line : host.takeLines()) lines += line + "\n";
        test::ScratchDir::write(dir.path / "host.txt", lines);
        return 0;
    });
    ASSERT_EQ(result, 0);
    const std::string lines = test::ScratchDir::read("host.txt");
    size_t answers = 0;
    for (size_t at = 0; (at = lines.find("3: ", at)) != std::string::npos; ++at) ++answers;
    EXPECT_EQ(answers, 200u);
    EXPECT_TRUE(lines.starts_with("log: DLL plugin connected.\n3: ")) << lines;
    EXPECT_TRUE(lines.ends_with("\nlog: Idlewarden trace: cannot write a trace in " + dir.path.string() +
                                "/idlewarden-traces; events reach the module unrecorded\nlog: DLL plugin "
                                "connected.\nlog: DLL plugin connected.\n"))
        << lines;
    std::vector<fs::path> traces;
    for (const auto& entry : fs::directory_iterator("idlewarden-traces")) traces.push_back(entry.path());
    ASSERT_EQ(traces.size(), 1u);
    const std::string text = test::ScratchDir::read(traces[0]);
    EXPECT_EQ(text.size(), 4096u);
    EXPECT_TRUE(text.starts_with("# A trace of the Idlewarden module")) << text.substr(0, 100);
}

TEST(TraceModule, UnloadCompletesTheTraceAndReleasesTheModule) {
    test::ScratchDir dir;
    const fs::path trace = installTrace(test::builtModule().c_str());
    const std::string module = (dir.path / "idlewarden.so").string();
    const virtual_clock::Scope clock(0);
    test::AnswerLog host;
    {
        test::ModuleFile loaded(trace.string());
        loaded.send(test::connectEvent(1, test::version(6, 6), test::AnswerLog::callback(), nullptr));
        void* still = dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(still, nullptr);
        dlclose(still);
    }
    EXPECT_EQ(dlopen(module.c_str(), RTLD_NOW | RTLD_NOLOAD), nullptr);
    EXPECT_EQ(host.takeLines(), std::vector<std::string>{"log: DLL plugin connected."});
    std::vector<fs::path> traces;
    for (const auto& entry : fs::directory_iterator("idlewarden-traces")) traces.push_back(entry.path());
    ASSERT_EQ(traces.size(), 1u);
    const std::string text = test::ScratchDir::read(traces[0]);
    EXPECT_NE(text.find("remove Idlewarden.ini\nconnect 6.6 noroster noreset\nexpect log DLL plugin connected.\n"),
              std::string::npos);
    EXPECT_TRUE(text.ends_with("\n# the host unloaded the module\n")) << text;
}

}  // namespace
