// Which `KV_DSB history` argument lists are taken, and what they ask for.

#include <gtest/gtest.h>

#include <cctype>

#include "app/cli/HistoryArgs.h"

namespace kv::cli {
namespace {

// Calls parseHistoryArgs directly, without running the program or touching an archive. Lists that
// must be refused stand in a table, and each has to give no result and a message containing a set
// fragment. Accepted lists go through parsed(), and the tests then compare the fields of the
// HistoryArgs they get. The usage text is checked for its main parts at the end.
struct WrongArgs {
    // Free text that also becomes the test's name, so two rows must still differ once their spaces
    // and signs have turned into underscores.
    const char* what;
    std::vector<std::string> args;
    // Only a part of the message, mostly the offending argument, so the wording around it may
    // change.
    const char* messagePart;
};

class HistoryArgsRefused : public ::testing::TestWithParam<WrongArgs> {};

TEST_P(HistoryArgsRefused, WithAMessage) {
    std::string error;
    EXPECT_FALSE(parseHistoryArgs(GetParam().args, error).has_value());
    EXPECT_NE(error.find(GetParam().messagePart), std::string::npos) << error;
}

// Ids are read strictly: "3a" and "+3" are refused and not taken as 3, 0 is no id, and twenty
// nines exceed what 64 bits can hold. Options are tied to their subcommand, such as --xls to
// compare and --yes to delete. For show, --json takes no file, so in "--json out.json" the name is
// left over as an extra argument.
INSTANTIATE_TEST_SUITE_P(
    Cases, HistoryArgsRefused,
    ::testing::Values(WrongArgs{"no subcommand", {}, "list, show, compare lub delete"},
                      WrongArgs{"unknown subcommand", {"remove", "3"}, "remove"},
                      WrongArgs{"show without id", {"show"}, "Brak numeru"},
                      WrongArgs{"id not a number", {"show", "3a"}, "\"3a\""},
                      WrongArgs{"id zero", {"delete", "0", "--yes"}, "\"0\""},
                      WrongArgs{"id too large", {"show", "99999999999999999999"}, "99999999999999999999"},
                      WrongArgs{"signed id", {"show", "+3"}, "\"+3\""},
                      WrongArgs{"compare one id", {"compare", "3"}, "dwóch"},
                      WrongArgs{"compare three ids", {"compare", "3", "4", "5"}, "Zbędny argument: 5"},
                      WrongArgs{"list takes no id", {"list", "3"}, "Zbędny argument: 3"},
                      WrongArgs{"delete without consent", {"delete", "3"}, "--yes"},
                      WrongArgs{"option of another subcommand", {"list", "--yes"}, "--yes"},
                      WrongArgs{"xls only for compare", {"show", "3", "--xls"}, "--xls"},
                      WrongArgs{"show json takes no file", {"show", "3", "--json=out.json"}, "--json"},
                      WrongArgs{
                          "show json file as argument", {"show", "3", "--json", "out.json"}, "out.json"},
                      WrongArgs{"producer without value", {"list", "--producer"}, "--producer"},
                      WrongArgs{"producer empty", {"list", "--producer="}, "--producer"},
                      WrongArgs{"print without file", {"show", "3", "--print-groups"}, "--print-groups"},
                      WrongArgs{"yes with value", {"delete", "3", "--yes=1"}, "--yes"}),
    [](const auto& test) {
        // gtest accepts only letters, digits and underscores here, so "id not a number" becomes
        // "id_not_a_number". The cast below is needed because isalnum is undefined for negative
        // char values.
        std::string name = test.param.what;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
        return name;
    });

// For lists that should be accepted. If one is refused, the failure is recorded with the parser's
// message and the caller goes on with default values, so it does not read an empty optional.
HistoryArgs parsed(const std::vector<std::string>& args) {
    std::string error;
    auto out = parseHistoryArgs(args, error);
    EXPECT_TRUE(out.has_value()) << error;
    return out.value_or(HistoryArgs{});
}

TEST(HistoryArgs, ListTakesAProducerInBothSpellings) {
    // The producer is compared as text, so the leading zero of "012345678" has to survive.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"list", "--producer", "012345678", "--json"}, {"list", "--json", "--producer=012345678"}}) {
        const HistoryArgs a = parsed(args);
        EXPECT_EQ(a.action, HistoryAction::List);
        EXPECT_EQ(a.producer, "012345678");
        EXPECT_TRUE(a.json);
    }
    // An empty producer means that the option was not given; "--producer=" is refused in the table
    // above.
    EXPECT_EQ(parsed({"list"}).producer, "");
}

TEST(HistoryArgs, ShowTakesTheDownloadsOutputsInOrder) {
    // --json and --herd go to fields of their own even when they stand between the outputs. The
    // rest keep their order in actions, each paired with its file or with "" when it has none.
    const HistoryArgs a = parsed({"show", "12", "--export-csv", "--herd", "000", "--print-groups", "g.pdf",
                                  "--json", "--export-animals"});
    EXPECT_EQ(a.action, HistoryAction::Show);
    // The braces make a list with the single id 12, not twelve elements.
    EXPECT_EQ(a.ids, std::vector<archive::KeptId>{12});
    EXPECT_TRUE(a.json);
    EXPECT_EQ(a.herd, "000");
    const std::vector<std::pair<std::string, std::string>> actions{
        {"--export-csv", ""}, {"--print-groups", "g.pdf"}, {"--export-animals", ""}};
    EXPECT_EQ(a.actions, actions);
}

TEST(HistoryArgs, CompareXlsFileIsOptional) {
    // xls has three states: nullopt when no workbook is asked for, "" when it is asked for without
    // a name, and otherwise the file's name.
    struct Case {
        std::vector<std::string> args;
        std::optional<std::string> xls;
        bool json;
    };
    // What follows --xls is its file only if it is not an option: "--xls --json" gives "" and
    // "--xls p.xls --json" gives "p.xls". The last row puts the option before the ids, which must
    // not disturb them.
    const Case cases[] = {
        {{"compare", "3", "7"}, std::nullopt, false},
        {{"compare", "3", "7", "--xls"}, "", false},
        {{"compare", "3", "7", "--xls", "--json"}, "", true},
        {{"compare", "3", "7", "--xls", "p.xls", "--json"}, "p.xls", true},
        {{"compare", "--xls=p.xls", "3", "7"}, "p.xls", false},
    };
    for (const auto& c : cases) {
        const HistoryArgs a = parsed(c.args);
        EXPECT_EQ(a.action, HistoryAction::Compare);
        // The extra parentheses keep the macro from splitting its arguments at the comma inside
        // the braces.
        EXPECT_EQ(a.ids, (std::vector<archive::KeptId>{3, 7}));
        EXPECT_EQ(a.xls, c.xls) << c.args.back();
        EXPECT_EQ(a.json, c.json);
    }
}

TEST(HistoryArgs, DeleteNeedsConsentAndHelpNeedsNothing) {
    // The consent may come before the id.
    const HistoryArgs a = parsed({"delete", "--yes", "9"});
    EXPECT_EQ(a.action, HistoryAction::Delete);
    EXPECT_EQ(a.ids, std::vector<archive::KeptId>{9});
    EXPECT_TRUE(a.yes);
    // Help is accepted even where the subcommand would otherwise be refused: delete here has
    // neither an id nor --yes, and compare has no ids.
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--help"}, {"delete", "-h"}, {"compare", "--help"}})
        EXPECT_TRUE(parsed(args).help);
}

TEST(HistoryArgs, UsageNamesEverySubcommandAndOutput) {
    const std::string usage = historyUsage();
    for (const char* part : {"history list", "history show", "history compare", "history delete ID --yes",
                             "--export-animals", "--print-groups PLIK.pdf", "--xls [PLIK]"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

}  // namespace
}  // namespace kv::cli
