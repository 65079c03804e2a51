// The trace module file as a host loads it: the module file beside it, what
// it says when that is unusable, and unload.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

TEST(TraceModule, SaysOnceWhenTheModuleFileIsUnusable) {
    struct Case {
        const char* module;
        const char* says;
    };
    for (const Case& c :
         {Case{nullptr, "/idlewarden.so is missing or cannot be loaded; no event reaches the module"},
          Case{NO_TALK_MODULE_PATH, "/idlewarden.so has no entry point talk; no event reaches the module"}}) {
        test::ScratchDir dir;
        const fs::path trace = installTrace(c.module);
        test::AnswerLog host;
        {
            test::ModuleFile loaded(trace.string());
            test::Players players;
            for (uintptr_t handle : {1, 2, 1}) {
                loaded.send(
                    test::connectEvent(handle, test::version(6, 6), test::AnswerLog::callback(), &players.list));
                loaded.send(test::event(handle, RosterReset));
            }
        }
        const std::vector<std::string> lines = host.takeLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "log: Idlewarden trace: " + dir.path.string() + c.says);
        EXPECT_FALSE(fs::exists("idlewarden-traces"));
    }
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
