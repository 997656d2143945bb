/*
 * Checks DOS-style file lookup on two levels: a pure match of a pattern against a name, and a
 * search that applies such patterns to real directories. The match is tested from a table without
 * touching the disk. The search tests fill a temporary directory with files, links and a
 * subdirectory, then compare the names, directories and paths that come back. One test changes the
 * working directory of the whole process and puts it back before it checks anything.
 */
#include "dos_find.h"

#include <gtest/gtest.h>

#include "temp_directory.h"

namespace {

struct MatchCase {
    const char* pattern;
    const char* name;
    bool matches;
};

TEST(DosNameMatches, WildcardsAndCaseAsInDos) {
    const MatchCase cases[] = {
        {"SHIP.ICN", "ship.icn", true},   // letters in either case
        {"ship.icn", "SHIP.ICN", true},
        {"SHIP.ICN", "SHIP.ICO", false},
        {"*.ICN", "ball.icn", true},
        {"*.ICN", "ball.icn.bak", false},
        {"*.ICN", ".icn", true},          // (hidden files are left out by the search, not the match)
        {"*.*", "NOEXT", true},           // names without a dot too
        {"*.*", "A.B.C", true},
        {"SHIP.*", "SHIP", true},
        {"SHIP.*", "SHIPS", false},
        {"*.", "NOEXT", true},            // a final dot: no extension
        {"*.", "A.ICN", false},
        {"SHIP.", "SHIP", true},
        {"*", "anything at all", true},
        {"B?LL.ICN", "BALL.ICN", true},
        {"B?LL.ICN", "BLL.ICN", false},   // ? is exactly one character
        {"b?ll.icn", "bäll.icn", true},   // a UTF-8 character is one character
        {"bä*", "BÄLL", false},           // only ASCII letters fold
        {"*A*B", "xxAyyAzzB", true},      // backtracking over several stars
        {"*A*B", "xxAyyAzzBc", false},
        {"my *", "my ship.icn", true},
        {"-W5.ICN", "-w5.icn", true},
        {"", "A", false},
    };
    // EXPECT rather than ASSERT lets the rest of the table run after a mismatch; the pattern and
    // name are printed because the loop gives no other hint of the case.
    for (const MatchCase& c : cases)
        EXPECT_EQ(dos_name_matches(c.pattern, c.name), c.matches) << c.pattern << " vs " << c.name;
}

std::vector<std::string> names_of(const std::vector<FoundFile>& found) {
    std::vector<std::string> names;
    for (const FoundFile& f : found) names.push_back(f.name);
    return names;
}

TEST(FindFiles, RegularVisibleFilesInNameOrder) {
    TempDirectory dir;
    for (const char* name : {"c.icn", "A.ICN", "B.icn", ".hidden.icn", "note.txt", "NOEXT"}) dir.write(name, "x");
    std::filesystem::create_directory(dir / "D.ICN");
    std::filesystem::create_symlink("B.icn", dir / "L.ICN");
    std::filesystem::create_symlink("missing", dir / "M.ICN");

    std::string prefix = dir.path.string() + "/";
    // Names come back in byte order, capitals before small letters: A, B, L, then c. L.ICN counts
    // as the regular file it points to.
    EXPECT_EQ(names_of(find_files(prefix + "*.icn")),
              (std::vector<std::string>{"A.ICN", "B.icn", "L.ICN", "c.icn"}));
    EXPECT_EQ(names_of(find_files(prefix + "*.*")).size(), 6u);  // NOEXT too, no directory, no dangling link
    EXPECT_TRUE(find_files(prefix + "D.ICN").empty());
    EXPECT_TRUE(find_files(prefix + "nothing*").empty());
    EXPECT_TRUE(find_files(dir.path.string() + "/no-such-dir/*.*").empty());

    // The name reported is the one on disk, not the spelling asked for.
    std::vector<FoundFile> one = find_files(prefix + "a.icn");
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].name, "A.ICN");
    EXPECT_EQ(one[0].directory, prefix);
    EXPECT_EQ(one[0].path, prefix + "A.ICN");
}

TEST(FindFiles, BareSpecSearchesTheCurrentDirectory) {
    TempDirectory dir;
    dir.write("HERE.ICN", "x");
    std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    std::vector<FoundFile> found = find_files("*.ICN");
    // Restored before ASSERT_EQ, which leaves the test at once on failure and would strand later
    // tests in this directory.
    std::filesystem::current_path(before);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].directory, "");
    EXPECT_EQ(found[0].path, "HERE.ICN");
}

}  // namespace
