// Entity text parser: one table of texts and what they give (entities or the exact error), then includes.
#include "core/exceptions.h"
#include "world/bsp_file.h"
#include "world/entity_script.h"
#include "world/map_limits.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// One row of the table: when error is empty the parse must succeed and give exactly these
// entities, each as its key/value pairs in file order; otherwise it must throw with error as its
// exact text.
struct Case {
    const char* name;
    std::string text;
    std::vector<Pairs> entities; // expected when error is empty
    std::string error;           // exact text of the exception
};

// Builds n entities one per line, the i-th holding only classname "e<i>", so entities(1024)
// matches the `many` table row for row and entities(1025) passes the entity limit by one.
std::string entities(int n)
{
    std::string s;
    for (int i = 0; i < n; ++i)
        s += "{ \"classname\" \"e" + std::to_string(i) + "\" }\n";
    return s;
}

std::vector<Case> cases()
{
    // The strings sit one on each side of a limit: keys of 30 pass and 31 fail with "token too
    // long"; values of 511 pass and 512 fail as a token too large.
    const std::string key30(30, 'k'), key31(31, 'k'), value511(511, 'v'), value512(512, 'v');
    // Filled by index so entry i holds the single pair classname "e<i>", mirroring what
    // entities(1024) writes.
    std::vector<Pairs> many(1024, Pairs{});
    for (int i = 0; i < 1024; ++i)
        many[static_cast<std::size_t>(i)] = {{"classname", "e" + std::to_string(i)}};
    return {
        {"one entity, pairs in file order", "{\n\"classname\" \"worldspawn\"\n\"skyname\" \"desert\"\n}\n",
         {{{"classname", "worldspawn"}, {"skyname", "desert"}}}, ""},
        {"two entities on one line", "{ \"a\" \"1\" } { \"b\" \"2\" }", {{{"a", "1"}}, {{"b", "2"}}}, ""},
        {"empty text", "", {}, ""},
        {"blanks, comments and the lump's NUL only", "  // nothing\n# nothing\n; nothing\n\n" + std::string(1, '\0'), {}, ""},
        {"comment lines between entities and pairs", "// c\n{\n# c\n\"a\" \"b\"\n; c\n}\n// end",
         {{{"a", "b"}}}, ""},
        {"unquoted value stops at ';' (the rest is a comment)", "{\nkey val;ue\n}", {{{"key", "val"}}}, ""},
        {"quoted value keeps ';'", "{\n\"key\" \"val;ue\"\n}", {{{"key", "val;ue"}}}, ""},
        {"unquoted: bytes >= 128 separate tokens", "{\nkey ab\xe9" "cd x\n}", {{{"key", "ab"}, {"cd", "x"}}}, ""},
        {"quoted: bytes >= 128 and blanks kept", "{\n\"key\" \"a b\xe9" "c\"\n}", {{{"key", "a b\xe9" "c"}}}, ""},
        {"repeated key: both kept", "{ \"k\" \"first\" \"k\" \"last\" }", {{{"k", "first"}, {"k", "last"}}}, ""},
        {"key of 30 characters", "{ \"" + key30 + "\" \"v\" }", {{{key30, "v"}}}, ""},
        {"value of 511 characters", "{ \"k\" \"" + value511 + "\" }", {{{"k", value511}}}, ""},
        {"1024 entities", entities(1024), many, ""},
        // Errors. The line in "Line %i" is the line of the last newline skipped (it lags one line behind
        // the token), as the game's tokenizer has always reported it.
        {"value on the next line", "{\n\"a\"\n\"b\"\n}", {}, "Line 1 is incomplete\n"},
        {"value on the next line, further down", "{\n\"k\" \"v\"\n\"a\"\n\"b\"\n}", {}, "Line 2 is incomplete\n"},
        {"comment right after a key", "{\n\"a\" // c\n\"b\"\n}", {}, "Line 1 is incomplete\n"},
        {"key at the end of the text", "{ \"a\"", {}, "Line 1 is incomplete\n"},
        {"no opening brace", "\"a\" \"b\"", {}, "ParseEntity: { not found"},
        {"brace glued to a quote is one token", "{\"a\" \"b\" }", {}, "ParseEntity: { not found"},
        {"no closing brace", "{ \"a\" \"b\"\n", {}, "ParseEntity: EOF without closing brace"},
        {"unclosed quote runs to the end", "{ \"a\" \"b }", {}, "ParseEntity: EOF without closing brace"},
        {"1025 entities", entities(1025), {}, "num_entities == MAX_MAP_ENTITIES"},
        {"key of 31 characters", "{ \"" + key31 + "\" \"v\" }", {}, "ParseEpar: token too long"},
        // Tokens hold at most 511 bytes, so no value reaches the 1022-character value limit.
        {"value of 512 characters", "{\n\"k\" \"" + value512 + "\" }", {}, "Token too large on line 1\n"},
        {"unquoted token of 512 characters", "{\n" + value512 + " v }", {}, "Token too large on line 1\n"},
    };
}

// Copies an entity's pairs in stored order into plain string pairs, so a whole entity is compared
// with one EXPECT_EQ and repeated keys stay visible as separate entries.
Pairs pairsOf(const MapEntity& e)
{
    Pairs p;
    for (const auto& kv : e.pairs)
        p.emplace_back(kv.key, kv.value);
    return p;
}

} // namespace

TEST(EntityScript, TableOfTexts)
{
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        // A fresh script per case, so entities parsed from one text cannot add to the count
        // checked for the next.
        EntityScript script;
        if (c.error.empty()) {
            ASSERT_NO_THROW(script.ParseEntityLump(c.text.data(), c.text.size()));
            // Asserting the count first keeps the index loop below from reading past either
            // vector.
            ASSERT_EQ(script.entities.size(), c.entities.size());
            for (std::size_t i = 0; i < c.entities.size(); ++i)
                EXPECT_EQ(pairsOf(script.entities[i]), c.entities[i]);
        } else {
            try {
                script.ParseEntityLump(c.text.data(), c.text.size());
                // Reached only if the parse returned; the failure is recorded and the loop goes on
                // to the next case.
                ADD_FAILURE() << "no exception";
            } catch (const basic_exception& e) {
                EXPECT_EQ(std::string(e.what()), c.error);
                // A full entity table is a limit of ours; everything else in the table is malformed text.
                const ErrorKind want = c.error.find("MAX_MAP_ENTITIES") != std::string::npos ? ErrorKind::Limit : ErrorKind::Format;
                EXPECT_EQ(e.kind(), want) << errorKindName(e.kind());
            }
        }
    }
}

TEST(EntityScript, LookupsAnswerTheValueWrittenLast)
{
    const std::string text = "{ \"classname\" \"worldspawn\" \"skyname\" \"nuit\" \"skyname\" \"aube\" \"gravity\" \"1.5x\" }";
    // The text sets skyname twice; the lookup must give the later "aube", although the table's
    // repeated-key row shows both pairs are stored.
    EntityScript script;
    script.ParseEntityLump(text.data(), text.size());
    const MapEntity& e = script.entities.at(0);
    EXPECT_EQ(e.valueOf("skyname"), "aube");
    // An absent key answers an empty string rather than throwing.
    EXPECT_EQ(e.valueOf("MaxRange"), "");
    EXPECT_EQ(e.valueOf("SkyName"), ""); // keys are case-sensitive
}

TEST(EntityScript, QuotedTokenWithoutClosingQuoteEndsAtTheEndOfText)
{
    const std::string text = "\"abc def";
    EntityScript script;
    // Drives the tokenizer directly, without the entity parser: the unclosed quote takes
    // everything to the end, and the next read with the same flag reports no more tokens.
    script.StartMemoryScript(text.data(), text.size());
    ASSERT_TRUE(script.ReadToken(true));
    EXPECT_EQ(script.token(), "abc def");
    EXPECT_FALSE(script.ReadToken(true));
}

TEST(EntityScript, ExpandPathKeepsAbsolutePathsAndJoinsNothingToRelativeOnes)
{
    // Absolute forms with either slash and with a drive letter come back as given, and a relative
    // path gets no base directory joined to it.
    EXPECT_EQ(ExpandPath("/etc/x"), "/etc/x");
    EXPECT_EQ(ExpandPath("\\x"), "\\x");
    EXPECT_EQ(ExpandPath("C:\\x"), "C:\\x");
    EXPECT_EQ(ExpandPath("data/map/a.ent"), "data/map/a.ent");
}

// Include files: nested up to six above the lump text, confined to data/map/.
class EntityIncludes : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The scratch tree lives under the starting directory and is removed first so files of an
        // earlier run cannot satisfy an include; it is made current so relative include paths
        // resolve inside it.
        saved_ = std::filesystem::current_path();
        dir_ = saved_ / "includes";
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_ / "data" / "map");
        std::filesystem::current_path(dir_);
        // secret.txt lies outside data/map: the refusals below must never reach it.
        write("secret.txt", "{ \"stolen\" \"1\" }\n");
    }
    // Only the working directory is restored; the files stay until the next SetUp clears them.
    void TearDown() override { std::filesystem::current_path(saved_); }

    void write(const std::string& rel, const std::string& text)
    {
        // Binary mode writes the text byte for byte, with no newline translation.
        std::ofstream(dir_ / rel, std::ios::binary) << text;
    }
    // A chain lump -> n1 -> ... -> n<depth>; the last holds one entity.
    std::string chain(int depth)
    {
        // For depth 3: n1 includes n2, n2 includes n3, and n3 holds { "depth" "3" }; the returned
        // lump text includes n1 and then adds one entity of its own.
        for (int k = 1; k <= depth; ++k)
            write("data/map/n" + std::to_string(k) + ".ent",
                  k < depth ? "$include data/map/n" + std::to_string(k + 1) + ".ent\n" : "{ \"depth\" \"" + std::to_string(depth) + "\" }\n");
        return "$include data/map/n1.ent\n{ \"after\" \"1\" }\n";
    }
    std::string parseError(const std::string& text)
    {
        EntityScript script;
        try {
            script.ParseEntityLump(text.data(), text.size());
        } catch (const basic_exception& e) {
            return e.what();
        }
        // Empty when the parse succeeds, so comparing with an expected message also fails if a
        // refused text is accepted.
        return "";
    }

    std::filesystem::path saved_, dir_;
};

TEST_F(EntityIncludes, SixNestedFilesLoadAndTheSeventhFails)
{
    const std::string six = chain(6);
    EntityScript script;
    script.ParseEntityLump(six.data(), six.size());
    // Two entities: the one from the deepest file first, then the lump's own, read after the
    // include chain unwinds.
    ASSERT_EQ(script.entities.size(), 2u);
    EXPECT_EQ(script.entities[0].valueOf("depth"), "6");
    EXPECT_EQ(script.entities[1].valueOf("after"), "1"); // back in the lump text after the files end

    // chain(7) rewrites n1 to n6 to point one level further and adds n7, so a seventh nested file
    // is what trips MAX_INCLUDES.
    EXPECT_EQ(parseError(chain(7)), "script file exceeded MAX_INCLUDES");
}

TEST_F(EntityIncludes, FilesOutsideTheMapFolderAreRefused)
{
    struct Refused {
        std::string text, error;
    } table[] = {
        {"$include /etc/passwd\n", "$include refused outside data/map/: /etc/passwd"},
        {"$include data/map/../secret.txt\n", "$include refused outside data/map/: data/map/../secret.txt"},
        {"$include secret.txt\n", "$include refused outside data/map/: secret.txt"},
        {"$include C:\\secret.txt\n", "$include refused outside data/map/: C:\\secret.txt"},
        {"$include data/map/missing.ent\n", "Error opening data/map/missing.ent: No such file or directory"},
        {"$include\n", "Line 1 is incomplete\n"},
    };
    // Absolute, drive-letter, ".." and outside-the-folder paths are refused with the path quoted
    // as written; a missing file inside the folder passes the check and fails when opened; a bare
    // $include lacks its argument like a key without a value.
    for (const Refused& r : table)
        EXPECT_EQ(parseError(r.text), r.error) << r.text;

    // A link inside the map folder that points outside it is refused as well.
    std::filesystem::create_symlink(dir_ / "secret.txt", dir_ / "data/map/link.ent");
    // The path as written lies under data/map, so the refusal comes from where the link resolves.
    EXPECT_EQ(parseError("$include data/map/link.ent\n"), "$include refused outside data/map/: data/map/link.ent");
}

// Included text counts toward the entity text limit, so one file included again and again cannot multiply
// the memory and time of a parse; the refusal is a Limit, an unopenable file a MissingFile.
TEST_F(EntityIncludes, IncludedTextCountsTowardTheEntityTextLimit)
{
    // With a limit L, half is L/2 + 1 blanks: one copy of big.ent stays under L, two copies exceed
    // it by at least 2 bytes plus their entity text.
    const std::size_t half = maplimits::kMaxEntityTextBytes / 2 + 1;
    write("data/map/big.ent", "{ \"k\" \"v\" }\n" + std::string(half, ' '));
    const std::string once = "$include data/map/big.ent\n";
    EntityScript script;
    ASSERT_NO_THROW(script.ParseEntityLump(once.data(), once.size()));
    // The trailing blanks add bytes toward the limit but no entity.
    EXPECT_EQ(script.entities.size(), 1u);

    const std::string twice = once + once;
    try {
        // The same file included twice, so only the summed included text can trip the limit.
        script.ParseEntityLump(twice.data(), twice.size());
        FAIL() << "accepted";
    } catch (const basic_exception& e) {
        EXPECT_EQ(e.kind(), ErrorKind::Limit) << e.what();
        EXPECT_NE(std::string(e.what()).find("entity text"), std::string::npos) << e.what();
    }
    const std::string missing = "$include data/map/missing.ent\n";
    try {
        script.ParseEntityLump(missing.data(), missing.size());
        FAIL() << "accepted";
    } catch (const basic_exception& e) {
        // An unopenable file inside the folder is told apart from both the Limit refusal and
        // malformed text.
        EXPECT_EQ(e.kind(), ErrorKind::MissingFile) << e.what();
    }
}
