// The statement writer: a Statement back as scenario text, spelt by the
// scenario grammar, so that parseLine reads the same statement again (the
// columns and line numbers aside). Each entry of the statement table names
// its writer; the anonymizer parses a line, changes the names in the
// statement and writes it back with these.
#pragma once

#include <string>

#include "scenario.h"

namespace hostsim {

// The statement as one line (with its here-document, if it has one), with
// the line end.
std::string writeStatement(const Statement& st);

// The writers of the statement table's entries: each appends the statement
// without its line end.
namespace write {
void keywordOnly(const Statement& st, std::string& out);
void bot(const Statement& st, std::string& out);
void connect(const Statement& st, std::string& out);
void newPlayer(const Statement& st, std::string& out);
void set(const Statement& st, std::string& out);
void playerRef(const Statement& st, std::string& out);
void ship(const Statement& st, std::string& out);
void resetDrop(const Statement& st, std::string& out);
void resetWith(const Statement& st, std::string& out);
void playerText(const Statement& st, std::string& out);  // type, help, expect NAME
void text(const Statement& st, std::string& out);        // !TEXT, expect log
void event(const Statement& st, std::string& out);
void autospec(const Statement& st, std::string& out);
void duration(const Statement& st, std::string& out);  // wait, pace
void tick(const Statement& st, std::string& out);
void clock(const Statement& st, std::string& out);
void path(const Statement& st, std::string& out);  // mkdir, cd, show, remove, expect nofile
void file(const Statement& st, std::string& out);
void copy(const Statement& st, std::string& out);
void expectFile(const Statement& st, std::string& out);
}  // namespace write

}  // namespace hostsim
