#include "recorder.h"

#include <cstring>

#include "event_writer.h"
#include "scenario_text.h"

namespace trace {

namespace {
Recorder* active = nullptr;  // the recorder whose callback the module calls

// Text goes to the file at least this often (module time), and whenever this
// much has piled up.
constexpr uint32_t FlushInterval = 1000;
constexpr size_t FlushSize = size_t{256} << 10;
// Room kept below the limit for the comment that ends a full trace.
constexpr size_t LimitReserve = 256;
// The longest run of ticks written as one statement; a longer pause before
// a tick is written as a clock setting.
constexpr uint32_t MaxRun = 60;
constexpr uint32_t MaxTickInterval = 3600000;

constexpr char Nested[] = "# sent by the host from its callback while the module answered the event above\n";
}  // namespace

Recorder::~Recorder() {
    if (state == State::Recording) finish(nullptr);
    if (active == this) active = nullptr;
    for (uint32_t i = 0; i < bots.size; ++i) {
        bots[i].records.release();
        bots[i].players.release();
    }
    bots.release();
}

bool Recorder::start(TalkFunction talk, const char* tracePath, const char* header) {
    module = talk;
    active = this;
    if (tracePath == nullptr || !path.append(tracePath) || !path.append('\0') || !put(header) ||
        !put("autospec off\n")) {
        state = State::Stopped;
        return false;
    }
    state = State::Recording;
    lastFlushClock = platform::tickCount();
    return true;
}

ModelBot* Recorder::bot(uintptr_t handle) {
    for (uint32_t i = 0; i < bots.size; ++i) {
        if (bots[i].handle == handle) return &bots[i];
    }
    return bots.push(ModelBot{handle, nullptr, nullptr, {}, {}}) ? &bots[bots.size - 1] : nullptr;
}

void Recorder::pass(BotEvent& event) {
    ++depth;
    if (event.code == Connect && event.p[1] != 0) {
        // The module answers through the recorder, which passes each answer on.
        BotEvent connect = event;
        connect.p[1] = reinterpret_cast<uintptr_t>(&Recorder::answer);
        module(connect);
    } else {
        module(event);
    }
    --depth;
}

void Recorder::deliver(BotEvent& event) {
    if (module == nullptr) return;
    ModelBot* b = bot(event.handle);
    if (event.code == Connect) {
        lastCallback = reinterpret_cast<HostCallback>(event.p[1]);
        if (b != nullptr) b->hostCallback = lastCallback;
    }
    if (state == State::Recording && b == nullptr) fail();
    if (state != State::Recording || depth >= MaxDepth) {
        if (state == State::Recording) frames[MaxDepth - 1].later.append("# an event nested deeper is not recorded\n");
        pass(event);
        return;
    }
    const uint32_t now = platform::tickCount();
    const bool atTop = depth == 0;
    Frame& frame = frames[depth];
    frame.text.clear();
    frame.later.clear();
    frame.answers = 0;
    frame.handle = event.handle;
    frame.unchecked = frame.inRun = false;
    if (event.code == Tick) {
        beginTick(frame, *b, now);
    } else {
        if (atTop) closeRun();
        begin(frame, *b, event, now);
    }
    frame.blockStart = frame.text.size;
    pass(event);
    if (state != State::Recording) return;
    // The table may have moved meanwhile: a nested event can add a bot.
    if (ModelBot* after = bot(event.handle)) afterEvent(*after, event);
    endEvent(frame, atTop);
    if (atTop && (now - lastFlushClock >= FlushInterval || out.size >= FlushSize || event.code == Disconnect)) {
        lastFlushClock = now;
        flush();
    }
}

void Recorder::begin(Frame& frame, ModelBot& b, BotEvent& event, uint32_t now) {
    bool ok = switchBot(frame.text, event.handle);
    if (ok && usesSettingsFile(event)) ok = writeSettingsFile(frame.text, settingsFolder);
    ok = ok && syncClock(frame.text, now);
    if (!ok || !writeEvent(b, event, frame.text)) fail();
}

bool Recorder::switchBot(TextBuffer& to, uintptr_t handle) {
    if (handle == currentBot) return true;
    currentBot = handle;
    return to.append("bot ") && to.appendNumber(handle) && to.append('\n');
}

bool Recorder::syncClock(TextBuffer& to, uint32_t now) {
    if (now == clock) return true;
    clock = now;
    return to.append("clock ") && to.appendNumber(now) && to.append('\n');
}

void Recorder::beginTick(Frame& frame, ModelBot& b, uint32_t now) {
    const uintptr_t handle = b.handle;
    uint32_t interval = now - clock;
    if (depth > 0) {
        // Nested: a statement of its own, after the records it reads.
        bool ok = switchBot(frame.text, handle) && (!rosterChanged(b) || syncRoster(b, frame.text));
        if (interval > MaxTickInterval) ok = ok && syncClock(frame.text, now);
        interval = now - clock;
        clock = now;
        ok = ok && frame.text.append("tick");
        if (interval != 0) ok = ok && frame.text.append(" 1 every ") && appendDuration(frame.text, interval);
        if (!ok || !frame.text.append('\n')) fail();
        return;
    }
    frame.inRun = true;
    // Records changed without an event end the run: the sweep reads them.
    if (rosterChanged(b)) {
        writeRunPart();
        run.open = false;
        scratch.clear();
        if (!switchBot(scratch, handle) || !syncRoster(b, scratch)) return fail();
        commit(scratch);
    }
    if (run.open && handle == currentBot && interval == run.interval && run.count < MaxRun) {
        clock = now;
        ++run.count;
        return;
    }
    writeRunPart();
    scratch.clear();
    bool ok = switchBot(scratch, handle);
    if (interval > MaxTickInterval) ok = ok && syncClock(scratch, now);
    if (!ok) return fail();
    commit(scratch);
    run = TickRun{true, now - clock, 1};
    clock = now;
}

void Recorder::writeRunPart() {
    if (!run.open || run.count == 0) return;
    scratch.clear();
    // One Tick at once is `tick`; more, or after a pause, `tick N every D`.
    bool ok = scratch.append("tick");
    if (run.count > 1 || run.interval != 0) {
        ok = ok && scratch.append(' ') && scratch.appendNumber(run.count) && scratch.append(" every ") &&
             appendDuration(scratch, run.interval);
    }
    ok = ok && scratch.append('\n');
    if (!ok) return fail();
    commit(scratch);
    run.count = 0;
    ticksUnchecked = true;
}

void Recorder::closeRun() {
    writeRunPart();
    run.open = false;
    if (ticksUnchecked) commit("expect nothing\n", 15);
    ticksUnchecked = false;
}

void Recorder::endEvent(Frame& frame, bool atTop) {
    bool ok = true;
    if (frame.unchecked) {
        // Some answer cannot be stated by an expect line: the whole block
        // becomes comments, and the replay forgets what was sent.
        scratch.clear();
        ok = scratch.append(frame.text.data + frame.blockStart, frame.text.size - frame.blockStart);
        frame.text.size = frame.blockStart;
        for (size_t i = 0; i < scratch.size && ok; ++i) {
            if (i == 0 || scratch.data[i - 1] == '\n') ok = frame.text.append("# ");
            ok = ok && frame.text.append(scratch.data[i]);
        }
        ok = ok && frame.text.append("ignore\n");
    } else if (frame.answers == 0 && !frame.inRun) {
        ok = frame.text.append("expect nothing\n");
    }
    if (!ok) return fail();
    if (!atTop) {
        TextBuffer& parent = frames[depth - 1].later;
        if (!parent.append(Nested) || !parent.append(frame.text) || !parent.append(frame.later)) fail();
        return;
    }
    if (frame.inRun) {
        if (frame.answers == 0) return;  // stays in the open run
        writeRunPart();
        run.open = false;
        ticksUnchecked = false;
    }
    commit(frame.text);
    commit(frame.later);
}

void IDLEWARDEN_CDECL Recorder::answer(BotEvent& event) {
    Recorder* self = active;
    if (self == nullptr) return;
    if (self->state == State::Recording && self->depth > 0 && self->depth <= MaxDepth) {
        self->recordAnswer(self->frames[self->depth - 1], event);
    }
    HostCallback host = self->lastCallback;
    for (uint32_t i = 0; i < self->bots.size; ++i) {
        if (self->bots[i].handle == event.handle) host = self->bots[i].hostCallback;
    }
    if (host != nullptr) host(event);
}

void Recorder::recordAnswer(Frame& frame, const BotEvent& event) {
    ++frame.answers;
    TextBuffer& t = frame.text;
    const char* text = reinterpret_cast<const char*>(event.code == HostLog ? event.p[0] : event.p[3]);
    const bool log = event.code == HostLog && event.p[1] == 0 && event.p[2] == 0 && event.p[3] == 0;
    const bool chat = event.code == SendChat && event.p[0] == PrivateChat && event.p[1] == 0 && event.p[2] <= 0xFFFF;
    const bool stated =
        (log || chat) && event.p[4] == 0 && event.p[5] == 0 && text != nullptr && event.handle == frame.handle;
    bool ok = true;
    if (stated) {
        ok = log ? t.append("expect log ") : t.append("expect #") && t.appendNumber(event.p[2]) && t.append(' ');
        const size_t size = std::strlen(text);
        if (isLineText(text, size)) {
            ok = ok && t.append(text, size);
        } else {
            // Shown with \xNN for its control bytes; the block is not checked.
            frame.unchecked = true;
            ok = ok && appendEscapedText(t, text);
        }
    } else {
        frame.unchecked = true;
        ok = t.append("answer to bot ") && t.appendNumber(event.handle) && t.append(": code ") &&
             t.appendNumber(event.code);
        for (int i = 0; i < 6 && ok; ++i) ok = t.append(' ') && t.appendHex(event.p[i]);
    }
    if (!ok || !t.append('\n')) fail();
}

void Recorder::commit(const char* text, size_t size) {
    if (state != State::Recording) return;
    if (written + out.size + sizeInFile(text, size) + LimitReserve > limit) {
        stop("# the trace stops here: it has reached its limit of 64 MiB\n");
        return;
    }
    if (!put(text, size)) fail();
}

// Text on its way to the file, each LF as `lineEnd`. On failure `out` is
// as it was.
bool Recorder::put(const char* text, size_t size) {
    if (std::strcmp(lineEnd, "\n") == 0) return out.append(text, size);
    const size_t before = out.size;
    for (size_t from = 0; from < size;) {
        const void* lf = std::memchr(text + from, '\n', size - from);
        const size_t end = lf == nullptr ? size : static_cast<size_t>(static_cast<const char*>(lf) - text);
        if (!out.append(text + from, end - from) || (lf != nullptr && !out.append(lineEnd))) {
            out.size = before;
            return false;
        }
        from = end + 1;
    }
    return true;
}

size_t Recorder::sizeInFile(const char* text, size_t size) const {
    const size_t extra = std::strlen(lineEnd) - 1;
    if (extra == 0) return size;
    size_t lines = 0;
    for (size_t i = 0; i < size; ++i) lines += text[i] == '\n';
    return size + lines * extra;
}

// Makes the folder of the file when it is missing, then the file; when a
// file of that name is there already (a reload within the same second),
// "-2" to "-9" go before the extension.
bool Recorder::openFile() {
    char* slash = nullptr;
    for (char* p = path.data; *p != '\0'; ++p) {
        if (*p == '/' || *p == platform::separator()) slash = p;
    }
    if (slash != nullptr && slash != path.data) {
        const char kept = *slash;
        *slash = '\0';
        const bool folder = platform::makeFolder(path.data);
        *slash = kept;
        if (!folder) return false;
    }
    if (platform::createFile(path.data, file)) return true;
    const size_t length = std::strlen(path.data);
    char* dot = std::strrchr(path.data, '.');
    if (dot == nullptr || slash > dot) return false;
    TextBuffer other;
    for (char n = '2'; n <= '9'; ++n) {
        other.clear();
        const char suffix[2] = {'-', n};
        if (!other.append(path.data, static_cast<size_t>(dot - path.data)) || !other.append(suffix, 2) ||
            !other.append(dot, length - static_cast<size_t>(dot - path.data) + 1)) {
            return false;
        }
        if (platform::createFile(other.data, file)) return true;
    }
    return false;
}

void Recorder::flush() {
    if (out.size == 0 || path.size == 0) return;
    if (!fileOpen) fileOpen = openFile();
    if (!fileOpen || !platform::writeFile(file, out.data, out.size)) {
        // Nothing is written from now on; the session goes on as before.
        writeFailed = true;
        if (fileOpen) platform::closeFile(file);
        fileOpen = false;
        path.clear();
        state = State::Stopped;
        out.release();
        return;
    }
    written += out.size;
    out.clear();
}

void Recorder::stop(const char* why) {
    if (state != State::Recording) return;
    // The note fits: the limit keeps room for it.
    if (why != nullptr) put(why);
    state = State::Stopped;
    flush();
}

void Recorder::finish(const char* note) {
    if (state == State::Recording) {
        closeRun();
        if (note != nullptr) commit(note, std::strlen(note));
        flush();
        state = State::Stopped;
    }
    out.release();
    for (Frame& f : frames) {
        f.text.release();
        f.later.release();
    }
    scratch.release();
    if (fileOpen) platform::closeFile(file);
    fileOpen = false;
}

}  // namespace trace
