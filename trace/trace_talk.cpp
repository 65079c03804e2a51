// The trace module's one exported door, and its life from the first event
// to unload.
#include <cstring>

#include "idlewarden/module_facts.h"
#include "recorder.h"
#include "trace_module.h"
#include "trace_platform.h"

namespace trace {

namespace {
constexpr char Folder[] = "idlewarden-traces";
constexpr char Header[] =
    "# A trace of the Idlewarden module: the events a host sent it and what it answered,\n"
    "# written by idlewarden-trace. Play it again with: hostsim THIS-FILE\n"
    "# It holds player names; hostsim --anonymize THIS-FILE writes a copy without them.\n";

struct TraceModule {
    enum class Phase { Unstarted, Running, NoModule, Ended };
    Phase phase = Phase::Unstarted;
    Recorder recorder;
    platform::LoadedModule module;
    TextBuffer problem;  // the line said once: an unusable module file, an unwritable trace
    TextBuffer folder;   // where the traces go
    bool said = false;

    ~TraceModule() { shutdown(true); }

    void start();
    void tellOnce(const BotEvent& event);
    void shutdown(bool unloadModule);
};

TraceModule traceModule;

// idlewarden-traces/<YYYYMMDD-HHMMSS>-<pid>.scn in the current directory;
// `folder` gets the folder's path.
bool tracePath(TextBuffer& path, TextBuffer& folder) {
    char stamp[16];
    platform::timeStamp(stamp);
    const char sep = platform::separator();
    return platform::currentDirectory(folder) && folder.append(sep) && folder.append(Folder) && path.append(folder) &&
           path.append(sep) && path.append(stamp) && path.append('-') && path.appendNumber(platform::processId()) &&
           path.append(".scn") && path.append('\0');
}

void TraceModule::start() {
    TextBuffer modulePath;
    const platform::Load load = platform::loadBeside(idlewarden::ModuleFileName, module, modulePath);
    if (load != platform::Load::Loaded) {
        phase = Phase::NoModule;
        const char* file = modulePath.size > 0 ? modulePath.data : idlewarden::ModuleFileName;
        problem.append("Idlewarden trace: ");
        problem.append(file);
        problem.append(load == platform::Load::NoTalk ? " has no entry point talk" : " is missing or cannot be loaded");
        problem.append("; no event reaches the module");
        if (!problem.append('\0')) problem.release();
        return;
    }
    phase = Phase::Running;
    TextBuffer path;
    const bool named = tracePath(path, folder);
    recorder.start(module.talk, named ? path.data : nullptr, Header);
    // The file is made now, so that a folder that cannot be written is said
    // at the first Connect.
    if (named) recorder.flush();
}

// Said once, to the first bot that gives a callback: a module file that
// cannot be used, or a trace that cannot be written (at the Connect after
// the trace stopped for it).
void TraceModule::tellOnce(const BotEvent& event) {
    if (said || event.code != Connect || event.p[1] == 0) return;
    if (phase == Phase::Running && problem.size == 0 && recorder.unwritable() && folder.size > 0) {
        if (!problem.append("Idlewarden trace: cannot write a trace in ") || !problem.append(folder) ||
            !problem.append("; events reach the module unrecorded") || !problem.append('\0')) {
            problem.release();
        }
    }
    if (problem.size == 0) return;
    said = true;
    BotEvent log{};
    log.handle = event.handle;
    log.code = HostLog;
    log.p[0] = reinterpret_cast<uintptr_t>(problem.data);
    reinterpret_cast<HostCallback>(event.p[1])(log);
}

void TraceModule::shutdown(bool unloadModule) {
    if (phase == Phase::Ended) return;
    if (phase == Phase::Running) recorder.finish("# the host unloaded the module\n");
    phase = Phase::Ended;
    problem.release();
    folder.release();
    if (unloadModule) platform::unload(module);
}
}  // namespace

void traceTalk(BotEvent& event) {
    if (traceModule.phase == TraceModule::Phase::Unstarted) traceModule.start();
    if (traceModule.phase == TraceModule::Phase::Running) {
        traceModule.tellOnce(event);
        traceModule.recorder.deliver(event);
    } else if (traceModule.phase == TraceModule::Phase::NoModule) {
        traceModule.tellOnce(event);
    }
}

void traceShutdown(bool unloadModule) { traceModule.shutdown(unloadModule); }

}  // namespace trace

extern "C" IDLEWARDEN_EXPORT void IDLEWARDEN_CDECL talk(BotEvent& event) noexcept { trace::traceTalk(event); }
