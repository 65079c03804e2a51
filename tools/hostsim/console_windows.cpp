// hostsim on a Windows console (terminal.h, useConsoleForOutput). A console
// shows neither UTF-8 bytes nor colour escapes as such: each console output
// stream gets a buffer that decodes the UTF-8 and writes UTF-16 with
// WriteConsoleW, and turns each colour escape into a console text attribute
// (SetConsoleTextAttribute). Typed lines are read as UTF-16 (ReadConsoleW)
// and reach hostsim as UTF-8, whatever the console's code page.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstring>
#include <iostream>
#include <streambuf>
#include <string>

#include "terminal.h"

namespace hostsim {

namespace {

constexpr char Escape = '\033';

// The console colour bits of ANSI colour 0 to 7 (black, red, green,
// yellow, blue, magenta, cyan, white).
WORD colourBits(int ansi) {
    return static_cast<WORD>(((ansi & 1) ? FOREGROUND_RED : 0) | ((ansi & 2) ? FOREGROUND_GREEN : 0) |
                             ((ansi & 4) ? FOREGROUND_BLUE : 0));
}

// The attributes after the parameters of ESC [ ... m: 0 plain, 1 bright,
// 2 dim (dark grey), 30 to 37 a colour, 39 the plain colour. Others are
// ignored.
WORD applyEscape(WORD attributes, const std::string& parameters, WORD plain) {
    constexpr WORD Colour = FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE;
    constexpr WORD Foreground = Colour | FOREGROUND_INTENSITY;
    size_t start = 0;
    while (start <= parameters.size()) {
        size_t end = parameters.find(';', start);
        if (end == std::string::npos) end = parameters.size();
        const int n = end > start ? std::atoi(parameters.substr(start, end - start).c_str()) : 0;
        if (n == 0) attributes = plain;
        if (n == 1) attributes |= FOREGROUND_INTENSITY;
        if (n == 2) attributes = static_cast<WORD>((attributes & ~Foreground) | FOREGROUND_INTENSITY);
        if (n >= 30 && n <= 37) attributes = static_cast<WORD>((attributes & ~Colour) | colourBits(n - 30));
        if (n == 39) attributes = static_cast<WORD>((attributes & ~Foreground) | (plain & Foreground));
        start = end + 1;
    }
    return attributes;
}

// How many bytes at the end of `text` begin a UTF-8 sequence that is not
// complete yet (0 to 3).
size_t incompleteTail(const std::string& text) {
    for (size_t back = 1; back <= 3 && back <= text.size(); ++back) {
        const auto byte = static_cast<unsigned char>(text[text.size() - back]);
        if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
        const size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
        return length > back ? back : 0;
    }
    return 0;
}

struct ConsoleBuffer : std::streambuf {
    HANDLE console;
    WORD plain;  // the console's attributes when hostsim started
    std::string held;

    ConsoleBuffer(HANDLE handle, WORD attributes) : console(handle), plain(attributes) {}

    int_type overflow(int_type c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        held += traits_type::to_char_type(c);
        if (c == '\n') emit();
        return c;
    }
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        held.append(text, static_cast<size_t>(count));
        if (std::memchr(text, '\n', static_cast<size_t>(count)) != nullptr) emit();
        return count;
    }
    int sync() override {
        emit();
        return 0;
    }

    void writeText(const char* text, size_t size) const {
        if (size == 0) return;
        const int length = static_cast<int>(size);
        std::wstring wide(static_cast<size_t>(MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0)), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, text, length, wide.data(), static_cast<int>(wide.size()));
        DWORD written = 0;
        WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
    }

    // Writes what is held, up to an escape or a UTF-8 sequence that is not
    // complete yet.
    void emit();
};

void ConsoleBuffer::emit() {
    size_t done = 0;
    while (done < held.size()) {
        const size_t escape = held.find(Escape, done);
        if (escape == std::string::npos) {
            const size_t end = held.size() - incompleteTail(held);
            writeText(held.data() + done, end - done);
            done = end;
            break;
        }
        writeText(held.data() + done, escape - done);
        done = escape;
        // ESC [ parameters final-byte; an unfinished one waits for the rest.
        size_t end = escape + 1;
        if (end < held.size() && held[end] == '[') ++end;
        while (end < held.size() && (held[end] < 0x40 || held[end] > 0x7E)) ++end;
        if (end >= held.size()) break;
        if (held[escape + 1] == '[' && held[end] == 'm') {
            CONSOLE_SCREEN_BUFFER_INFO info{};
            const WORD now = GetConsoleScreenBufferInfo(console, &info) ? info.wAttributes : plain;
            SetConsoleTextAttribute(console, applyEscape(now, held.substr(escape + 2, end - escape - 2), plain));
        }
        done = end + 1;
    }
    held.erase(0, done);
}

// Typed lines, read as UTF-16 and handed on as UTF-8 with "\n" line ends.
// Ctrl-Z at the start of a line ends the input, as the C runtime has it.
struct ConsoleInput : std::streambuf {
    HANDLE console;
    std::string line;

    explicit ConsoleInput(HANDLE handle) : console(handle) {}

    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        wchar_t wide[1024];
        DWORD count = 0;
        if (!ReadConsoleW(console, wide, 1024, &count, nullptr) || count == 0 || wide[0] == 0x1A) {
            return traits_type::eof();
        }
        const int length = static_cast<int>(count);
        line.assign(static_cast<size_t>(WideCharToMultiByte(CP_UTF8, 0, wide, length, nullptr, 0, nullptr, nullptr)),
                    '\0');
        WideCharToMultiByte(CP_UTF8, 0, wide, length, line.data(), static_cast<int>(line.size()), nullptr, nullptr);
        if (const size_t end = line.find("\r\n"); end != std::string::npos) line.erase(end, 1);
        setg(line.data(), line.data(), line.data() + line.size());
        return traits_type::to_int_type(*gptr());
    }
};

// Points `stream` at a console buffer when `which` is a console.
void attach(DWORD which, std::ostream& stream) {
    const HANDLE handle = GetStdHandle(which);
    DWORD mode = 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (handle == INVALID_HANDLE_VALUE || !GetConsoleMode(handle, &mode) ||
        !GetConsoleScreenBufferInfo(handle, &info)) {
        return;
    }
    stream.flush();
    // Never freed: the standard streams may write until the very end.
    stream.rdbuf(new ConsoleBuffer(handle, info.wAttributes));
}

}  // namespace

void useConsoleForOutput() {
    attach(STD_OUTPUT_HANDLE, std::cout);
    attach(STD_ERROR_HANDLE, std::cerr);
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    // Never freed, as the output buffers.
    if (input != INVALID_HANDLE_VALUE && GetConsoleMode(input, &mode)) std::cin.rdbuf(new ConsoleInput(input));
}

bool ownsConsoleWindow() {
    DWORD processes[2] = {};
    return GetConsoleProcessList(processes, 2) == 1;
}

}  // namespace hostsim
