/*
 * Resolves the path words of scenario statements against the work directory, refusing absolute
 * paths and paths that climb out of it. ScenarioPathCheck walks statements in order and carries
 * the directory each cd leaves, so later relative paths resolve against it.
 */
#include "work_paths.h"

namespace hostsim {

namespace fs = std::filesystem;

namespace {
// A root name (a drive, on Windows) or a root directory (a leading slash) counts as absolute.
bool rooted(const fs::path& p) { return p.has_root_name() || p.has_root_directory(); }
}  // namespace

std::optional<fs::path> insideWorkDir(const fs::path& dir, const std::string& text, std::string& why) {
    const fs::path given = text;
    if (text.empty()) {
        why = "the path is empty";
        return std::nullopt;
    }
    if (rooted(given)) {
        why = "\"" + text + "\" is an absolute path; paths are relative to the work directory";
        return std::nullopt;
    }
    // Example: dir "a" with text "../../b" normalizes to "../b", whose first element is "..", so
    // it is refused; "../b" gives "b".
    fs::path resolved = (dir / given).lexically_normal();
    if (!resolved.empty() && *resolved.begin() == "..") {
        why = "\"" + text + "\" leads out of the work directory";
        return std::nullopt;
    }
    // "a/.." and "." normalize to "."; it is cleared so that the top of the work directory is
    // always the empty path.
    if (resolved == ".") resolved.clear();
    return resolved;
}

bool staysInside(const fs::path& root, const fs::path& path) {
    std::error_code ec;
    const fs::path real = fs::weakly_canonical(path, ec);
    // When canonical resolution fails, the lexical check already made stands.
    if (ec) return true;
    const fs::path rel = real.lexically_relative(root);
    // An empty relative path means the two share no root, as on another drive; equal paths give
    // ".", which counts as inside.
    return !rel.empty() && *rel.begin() != "..";
}

bool isCopySource(const std::string& text, bool interactive, std::string& why) {
    if (text.empty()) {
        why = "the path is empty";
        return false;
    }
    if (rooted(fs::path(text))) {
        why = "\"" + text + "\" is an absolute path; a copy source is relative to " +
              (interactive ? "the directory hostsim started in" : "the scenario file");
        return false;
    }
    return true;
}

void ScenarioPathCheck::check(const Statement& st) {
    std::string why;
    for (const PathUse& use : st.paths) {
        if (use.role == PathUse::CopySource) {
            if (!isCopySource(use.text, false, why)) throw ScenarioError(st.line, use.column, why);
            continue;
        }
        auto resolved = insideWorkDir(dir, use.text, why);
        if (!resolved) throw ScenarioError(st.line, use.column, why);
        // Only cd moves the current directory, and copy sources are checked for being relative,
        // never against it.
        if (use.role == PathUse::Cd) dir = *resolved;
    }
}

}  // namespace hostsim
