// The spelling of the scenario language, in one place: its keywords, how a
// word is written bare or in quotes, the \xNN byte escape, the here-document
// and the escaped form of a file's bytes. hostsim's parser reads with it;
// the trace module and hostsim's statement writer (which the anonymizer
// uses) write with it. It holds no module code, allocates nothing and
// throws nothing (the trace module runs inside a host's process).
#pragma once

#include <cstddef>
#include <cstdint>

namespace scenario {

// Where written text goes: `put` appends bytes and says whether they fit.
// Every write* function returns false once a put failed (what was written
// so far stays).
struct Sink {
    void* target;
    bool (*put)(void* target, const char* bytes, size_t size);

    bool operator()(const char* bytes, size_t size) const { return put(target, bytes, size); }
    bool operator()(char c) const { return put(target, &c, 1); }
};

// The statements' keywords and the other fixed words.
namespace keyword {
inline constexpr char Bot[] = "bot", Connect[] = "connect", Disconnect[] = "disconnect";
inline constexpr char Player[] = "player", Arrive[] = "arrive", Set[] = "set", Leave[] = "leave";
inline constexpr char Ship[] = "ship", Spectate[] = "spectate", Fire[] = "fire", Reset[] = "reset";
inline constexpr char Type[] = "type", Help[] = "help", Event[] = "event", Autospec[] = "autospec";
inline constexpr char Wait[] = "wait", Pace[] = "pace", Tick[] = "tick", Clock[] = "clock", State[] = "state";
inline constexpr char File[] = "file", Copy[] = "copy", Mkdir[] = "mkdir", Cd[] = "cd", Show[] = "show";
inline constexpr char Remove[] = "remove", Expect[] = "expect", Ignore[] = "ignore";
// Second words and options.
inline constexpr char Drop[] = "drop", With[] = "with", Log[] = "log", Nothing[] = "nothing", NoFile[] = "nofile";
inline constexpr char Escaped[] = "escaped", Every[] = "every", Access[] = "access", On[] = "on", Off[] = "off";
inline constexpr char NoCallback[] = "nocallback", NoRoster[] = "noroster", NoReset[] = "noreset";
inline constexpr char Roster[] = "roster", Callback[] = "callback", Null[] = "null";
}  // namespace keyword

// A here-document opens with this before its terminator ("<<END"); the
// writers end theirs with Terminator.
inline constexpr char HereDocument[] = "<<";
inline constexpr char Terminator[] = "END";

// ---- bytes ----

bool isBlank(char c);             // a space or a tab
bool isControl(unsigned char c);  // below 0x20, or 0x7F
int hexValue(char c);             // 0..15, or -1
// The index of the first control byte other than a tab, or `size` when the
// text has none (scenario text is printable: a control byte would reach the
// terminal raw through the transcript).
size_t firstControlByte(const char* text, size_t size);
bool isLineText(const char* text, size_t size);  // firstControlByte(...) == size
// "\xNN" with lower-case digits.
bool writeByteEscape(Sink out, unsigned char c);

// ---- words ----

// A word stands bare when it is not empty, holds no blank, control byte,
// quote or backslash, and does not begin with # or @ (which mark an ident
// and a player word). Otherwise it is written in double quotes, with \" for
// a quote, \\ for a backslash and \xNN for a control byte.
bool isBareWord(const char* text, size_t size);
bool writeWord(Sink out, const char* text, size_t size);
// Always in quotes (a word that must read as quoted text).
bool writeQuoted(Sink out, const char* text, size_t size);

enum class WordFault : uint8_t {
    None,
    Unterminated,       // no closing quote: `at` is the opening quote
    BadHex,             // \x without two hex digits: `at` is the backslash
    NulByte,            // \x00: `at` is the backslash
    NoBlankAfterQuote,  // text right after the closing quote: `at` is that text
};

struct WordRead {
    WordFault fault = WordFault::None;
    size_t at = 0;
    bool quoted = false;
};

// Reads the word that starts at line[pos] (not a blank) into `text` and
// moves `pos` past it: a bare word up to the next blank, or a quoted one
// decoded (a backslash before any other byte stands for itself).
WordRead readWord(const char* line, size_t size, size_t& pos, Sink text);

// ---- durations ----

// Whole seconds as "5s", anything else in milliseconds ("250ms", "0ms").
bool writeDuration(Sink out, uint64_t ms);

// ---- here-documents and file bodies ----

// The terminator of an opener `<<TERM` (TERM at least one byte): its start
// in `word`; false when `word` is no opener.
bool hereDocumentTerminator(const char* word, size_t size, size_t& start);

// Whether `bytes` can stand as a plain here-document body ended by
// `terminator`: LF-ended lines of printable text (tabs allowed), none equal
// to the terminator and none with a blank at either end (which a reader
// might trim).
bool isPlainBody(const char* bytes, size_t size, const char* terminator);

// The escaped form of any bytes: \\ \r \n \t and \xNN stand for bytes, and
// a reader joins the lines without line ends. Written as lines of at most
// 96 bytes of input each, each line ending after an escaped LF, with blanks
// at a line's edges escaped (so that nothing can trim them) and the first
// byte of a line that would read as Terminator escaped too.
bool writeEscapedBody(Sink out, const char* bytes, size_t size);
// Decodes one line of an escaped body into `bytes`; false with `at` at the
// backslash that stands before no escape.
bool readEscapedLine(const char* line, size_t size, Sink bytes, size_t& at);

// A whole `file NAME <<END` block, with its line end: the plain form when
// isPlainBody allows it, the escaped form (`file NAME escaped <<END`)
// otherwise.
bool writeFileBlock(Sink out, const char* name, size_t nameSize, const char* bytes, size_t size);

}  // namespace scenario
