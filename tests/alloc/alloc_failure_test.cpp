// Allocation failures: for every n, the full scenario runs with the n-th
// allocation failing, once with that one failure only and once with every
// allocation failing from the n-th to the end of that event. Each run must
// leave every list consistent, send only well-formed events, leak nothing
// (the program's own block count, and LeakSanitizer when built with it),
// and keep working afterwards: with memory back, the first bot still
// answers its commands. Then the settings file alone, with every one of
// its allocations failing in turn: a load into a new bot takes all of the
// file or nothing of it, and the settings check reports every warning of
// a clean run or none at all (-1).
//
// operator new is replaced in this program, in every form; the module's
// body, linked in statically, calls these. It allocates only with the
// non-throwing forms, so a failure of a throwing form inside a run is a
// fault of its own.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "host/bot_instance.h"
#include "host/registry.h"
#include "hostkit/scratch_dir.h"
#include "registry_checks.h"
#include "scenario.h"
#include "settings/settings_check.h"

namespace {

struct Allocator {
    bool armed = false;       // counting and failing are on
    uint64_t seen = 0;        // allocations asked for while armed
    uint64_t failAt = 0;      // 0: none fails
    bool failOnward = false;  // every allocation from failAt on fails, until the event ends
    bool failing = false;     // inside such a run of failures
    uint64_t failed = 0;
    int64_t liveBlocks = 0;  // successful allocations not yet released
} alloc;

bool shouldFail() {
    if (!alloc.armed) return false;
    ++alloc.seen;
    if (alloc.seen == alloc.failAt) alloc.failing = true;
    const bool fail = alloc.seen == alloc.failAt || (alloc.failOnward && alloc.failing);
    if (fail) ++alloc.failed;
    return fail;
}

void* allocate(size_t size) {
    void* p = std::malloc(size == 0 ? 1 : size);
    if (p != nullptr) ++alloc.liveBlocks;
    return p;
}

void release(void* p) {
    if (p == nullptr) return;
    --alloc.liveBlocks;
    std::free(p);
}

[[noreturn]] void throwingFormFailed() {
    std::fprintf(stderr, "FAIL: a throwing operator new was made to fail while the module ran\n");
    std::abort();
}

}  // namespace

void* operator new(size_t size) {
    if (shouldFail()) throwingFormFailed();
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new[](size_t size) {
    if (shouldFail()) throwingFormFailed();
    if (void* p = allocate(size)) return p;
    throw std::bad_alloc();
}
void* operator new(size_t size, const std::nothrow_t&) noexcept { return shouldFail() ? nullptr : allocate(size); }
void* operator new[](size_t size, const std::nothrow_t&) noexcept { return shouldFail() ? nullptr : allocate(size); }
void operator delete(void* p) noexcept { release(p); }
void operator delete[](void* p) noexcept { release(p); }
void operator delete(void* p, size_t) noexcept { release(p); }
void operator delete[](void* p, size_t) noexcept { release(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { release(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { release(p); }

namespace {

idlewarden::InstanceRegistry* registry = nullptr;
const char* brokenList = nullptr;

void sendToRegistry(BotEvent& e) { registry->deliver(e); }

void afterEvent() {
    // The host's side of the callback ran disarmed; lists are checked
    // without allocating.
    const bool wasArmed = alloc.armed;
    alloc.armed = false;
    if (brokenList == nullptr) brokenList = checks::registryProblem(*registry);
    alloc.failing = false;  // a run of failures ends with its event
    alloc.armed = wasArmed;
}

struct Outcome {
    uint64_t allocations = 0;
    const char* problem = nullptr;
};

// One full run: scenario with failure at `failAt` (0: none), then the
// after-checks with memory working, then teardown and the leak count.
Outcome runOnce(uint64_t failAt, bool onward) {
    Outcome out;
    if (!scenario::writeSettingsFile()) {
        out.problem = "cannot write the settings file";
        return out;
    }
    scenario::recorder.reset();
    brokenList = nullptr;
    static scenario::Host host{&sendToRegistry, &afterEvent};
    host.setUp();

    const int64_t blocksBefore = alloc.liveBlocks;
    registry = new (std::nothrow) idlewarden::InstanceRegistry;
    alloc = Allocator{true, 0, failAt, onward, false, 0, alloc.liveBlocks};
    scenario::run(host);
    alloc.armed = false;
    out.allocations = alloc.seen;

    // Memory is back: the first bot still answers.
    const char* checks[][2] = {{"afktime", ""}, {"afkstatus", ""}, {"about", ""}, {"listexempt", ""}};
    for (const auto& c : checks) {
        const uint32_t before = scenario::recorder.chats;
        host.command(scenario::FirstBot, host.op(), c[0], c[1]);
        if (scenario::recorder.chats == before && out.problem == nullptr) out.problem = "no answer after the failure";
        if (scenario::recorder.lastHandle != scenario::FirstBot && out.problem == nullptr) {
            out.problem = "answer under another handle";
        }
    }
    const uint32_t sentBeforeTeardown = scenario::recorder.events;
    delete registry;  // the module's unload
    registry = nullptr;
    if (scenario::recorder.events != sentBeforeTeardown && out.problem == nullptr) out.problem = "sent during unload";
    if (alloc.liveBlocks != blocksBefore && out.problem == nullptr) out.problem = "blocks left allocated";
    if (brokenList != nullptr && out.problem == nullptr) out.problem = brokenList;
    if (scenario::recorder.problem != nullptr && out.problem == nullptr) out.problem = scenario::recorder.problem;
    return out;
}

// ---- the settings file alone ----

// What a load left in a new bot, in a text of its own (made disarmed).
struct Loaded {
    char text[512] = {};
};

// A load with allocation `failAt` failing (and every later one when
// `onward`) into a new bot; `seen` gets the number of allocations.
// Returns a problem, or null.
const char* loadOnce(uint64_t failAt, bool onward, Loaded& left, uint64_t& seen) {
    const int64_t blocksBefore = alloc.liveBlocks;
    {
        idlewarden::BotInstance bot(1);
        alloc = Allocator{true, 0, failAt, onward, false, 0, alloc.liveBlocks};
        bot.loadSettings();
        alloc.armed = false;
        seen = alloc.seen;
        int at = std::snprintf(left.text, sizeof left.text, "enabled %d, limit %u, names:", bot.enabled ? 1 : 0,
                               static_cast<unsigned>(bot.afkTime));
        for (auto* n = bot.exemptList.firstNode; n != nullptr && at > 0 && at < 400; n = n->nextNode) {
            if (n->item == nullptr) return "a name node without its name";
            at += std::snprintf(left.text + at, sizeof left.text - static_cast<size_t>(at), " %s", n->item->text);
        }
    }
    return alloc.liveBlocks == blocksBefore ? nullptr : "blocks left allocated";
}

// The warnings of one check, kept without allocating.
struct Warnings {
    char text[4096] = {};
    size_t used = 0;
    int calls = 0;

    static void sink(void* context, uint32_t line, const char* warning) {
        auto* self = static_cast<Warnings*>(context);
        ++self->calls;
        const int n = std::snprintf(self->text + self->used, sizeof self->text - self->used, "%u: %s\n",
                                    static_cast<unsigned>(line), warning);
        if (n > 0) self->used = std::min(sizeof self->text - 1, self->used + static_cast<size_t>(n));
    }
};

// A check of `file` with allocation `failAt` failing (and onward), its
// warnings in `got`, compared with those of the clean run when given.
const char* checkOnce(const idlewarden::String& file, uint64_t failAt, bool onward, Warnings& got,
                      const Warnings* clean, uint64_t& seen) {
    const int64_t blocksBefore = alloc.liveBlocks;
    alloc = Allocator{true, 0, failAt, onward, false, 0, alloc.liveBlocks};
    const int32_t result = idlewarden::checkSettingsText(file, &Warnings::sink, &got);
    alloc.armed = false;
    seen = alloc.seen;
    if (alloc.liveBlocks != blocksBefore) return "blocks left allocated";
    if (result == -1) return got.calls == 0 ? nullptr : "warnings reported although memory ran short";
    if (clean == nullptr) return result == got.calls ? nullptr : "a count other than the warnings reported";
    if (result != clean->calls || got.calls != clean->calls || std::strcmp(got.text, clean->text) != 0) {
        return "other warnings than without the failure";
    }
    return nullptr;
}

// Every allocation of a load and of the settings check made to fail in turn.
int settingsRuns() {
    // A file that the check has much to say about, as UTF-8 and as UTF-16.
    const char utf8[] =
        "[Settings]\nEnabled=yes\nAfkTime=99999\n[Exemptions]\nName1=Bob \nName2=\"Ann\nName1=Zed\nName01=X\n"
        "Name3=Sage;admin\nbogus line\n[Other]\nName4=Late\n";
    std::string utf16 = "\xFF\xFE";
    for (const char c : std::string(utf8)) utf16 += std::string{c, '\0'};
    int failed = 0;
    Loaded clean, left;
    uint64_t loadAllocations = 0, allocations = 0, seen = 0;
    if (const char* problem = loadOnce(0, false, clean, loadAllocations)) {
        std::fprintf(stderr, "FAIL: the load itself: %s\n", problem);
        return 1;
    }
    for (int onward = 0; onward <= 1; ++onward) {
        for (uint64_t n = 1; n <= loadAllocations; ++n) {
            const char* problem = loadOnce(n, onward != 0, left, seen);
            if (problem == nullptr && std::strcmp(left.text, clean.text) != 0 &&
                std::strcmp(left.text, "enabled 0, limit 0, names:") != 0) {
                problem = "a load that ran out of memory took part of the file";
            }
            if (problem != nullptr) {
                ++failed;
                std::fprintf(stderr, "FAIL: load, allocation %llu%s: %s (%s)\n", static_cast<unsigned long long>(n),
                             onward ? " and onward" : "", problem, left.text);
            }
        }
    }
    for (const std::string& bytes : {std::string(utf8), utf16}) {
        idlewarden::String whole;
        if (!whole.assign(bytes.data(), static_cast<uint32_t>(bytes.size()))) return 1;
        Warnings cleanCheck;
        const char* problem = checkOnce(whole, 0, false, cleanCheck, nullptr, allocations);
        if (problem != nullptr || cleanCheck.calls == 0) {
            std::fprintf(stderr, "FAIL: the settings check itself: %s\n", problem != nullptr ? problem : "no warnings");
            return 1;
        }
        for (int onward = 0; onward <= 1; ++onward) {
            for (uint64_t n = 1; n <= allocations; ++n) {
                Warnings got;
                if (const char* problem = checkOnce(whole, n, onward != 0, got, &cleanCheck, seen)) {
                    ++failed;
                    std::fprintf(stderr, "FAIL: settings check, allocation %llu%s: %s\n",
                                 static_cast<unsigned long long>(n), onward ? " and onward" : "", problem);
                }
            }
        }
    }
    std::printf(
        "settings: a load (%llu allocations) and checks of a file as UTF-8 and UTF-16 (%llu in the last): %d failed\n",
        static_cast<unsigned long long>(loadAllocations), static_cast<unsigned long long>(allocations), failed);
    return failed;
}

}  // namespace

int main() {
    // The settings file belongs in a directory of its own, in memory when
    // the system has it: the save flushes to the disk.
    hostkit::ScratchDir dir;
    if (!dir.enter("idlewarden-alloc")) {
        std::fprintf(stderr, "no temporary directory\n");
        return 1;
    }
    Outcome clean = runOnce(0, false);
    if (clean.problem == nullptr && scenario::recorder.spectated == 0) clean.problem = "nobody was spectated";
    if (clean.problem != nullptr) {
        std::fprintf(stderr, "FAIL: the scenario itself: %s\n", clean.problem);
        return 1;
    }
    std::printf("scenario: %llu allocations, %u events sent, %u spectations\n",
                static_cast<unsigned long long>(clean.allocations), scenario::recorder.events,
                scenario::recorder.spectated);
    int passed = 0;
    int failed = 0;
    for (int onward = 0; onward <= 1; ++onward) {
        for (uint64_t n = 1; n <= clean.allocations; ++n) {
            const Outcome o = runOnce(n, onward != 0);
            if (o.problem == nullptr) {
                ++passed;
            } else {
                ++failed;
                std::fprintf(stderr, "FAIL: allocation %llu%s: %s\n", static_cast<unsigned long long>(n),
                             onward ? " and onward" : "", o.problem);
            }
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    if (!scenario::writeSettingsFile()) return 1;
    failed += settingsRuns();
    dir.leave();
    return failed == 0 ? 0 : 1;
}
