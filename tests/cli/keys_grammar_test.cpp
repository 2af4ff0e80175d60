// The keys file's grammar as --keys reads it, held to keys-grammar.tsv: the
// table the key editor's page is held to as well.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

#include "cli/cli_error.h"
#include "cli/options.h"
#include "cli/shown_text.h"
#include "tests/cli/cli_test_support.h"

namespace {

// Drives the command's option parser through a table of sample keys files and holds each result to
// the table's expectation. A row holds a file's contents, an outcome and an expected text, with
// its line number in the table for failure messages. The test writes the contents to a scratch
// file, parses a command line naming it, then compares either the keys, put back into text, or the
// error's place and wording.
struct GrammarRow {
    int line_no;  // in the table
    std::string file, outcome, expected;
};

// The table's escapes: \n \r \t \\ and \xHH.
std::string unescaped(const std::string &text) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        // A backslash that ends the text has nothing to escape and stays as it is.
        if (text[at] != '\\' || at + 1 == text.size()) {
            out += text[at];
            continue;
        }
        const char c = text[++at];
        if (c == 'n') {
            out += '\n';
        } else if (c == 'r') {
            out += '\r';
        } else if (c == 't') {
            out += '\t';
        } else if (c == 'x' && at + 2 < text.size()) {
            // Here at is on the x and the condition has made sure that two characters follow: \x41
            // gives 0x41, the letter A. A cut-off \x4 fails that condition and falls to the last
            // branch, which yields a plain x.
            out += static_cast<char>(std::strtol(text.substr(at + 1, 2).c_str(), nullptr, 16));
            at += 2;
        } else {
            // The doubled backslash arrives here and gives one; an unknown escape loses its
            // backslash and keeps its letter.
            out += c;
        }
    }
    return out;
}

std::vector<GrammarRow> grammar_rows() {
    std::ifstream table(QUENFEL_KEYS_GRAMMAR);
    EXPECT_TRUE(table) << "cannot open " << QUENFEL_KEYS_GRAMMAR;
    std::vector<GrammarRow> rows;
    std::string line;
    for (int line_no = 1; std::getline(table, line); ++line_no) {
        if (line.find('\t') == std::string::npos) continue;  // a note
        std::vector<std::string> fields;
        std::istringstream in(line);
        // getline gives no field after a final tab, so a row whose third field is empty counts as
        // two fields and is reported.
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        if (fields.size() != 3) {
            ADD_FAILURE() << "keys-grammar.tsv:" << line_no << ": three fields expected";
            continue;
        }
        rows.push_back({line_no, unescaped(fields[0]), fields[1], unescaped(fields[2])});
    }
    return rows;
}

// The keys as the page writes them: "FRAME T,B,L,R" or "FRAME WxH+X+Y".
std::string keys_text(const Options &o) {
    std::string text;
    for (const PathKey &k : o.path) {
        text += (text.empty() ? "" : " | ") +
                (k.frame_word.text.empty() ? std::to_string(k.frame) : k.frame_word.text) + " ";
        for (int e = 0; e < 4; ++e) {
            const int64_t v = k.margins.rectangle ? k.margins.rect[e] : margin_hundredths(k.margins, e);
            // The separators follow the form the key was given in: a rectangle's four values join
            // as 48x24+0+0, margins as 1,2,3,4.
            text += (e == 0 ? "" : k.margins.rectangle ? (e == 1 ? "x" : "+") : ",") + hundredths_text(v);
        }
        if (k.curve_given) text += " " + k.curve.text;
    }
    return text;
}

TEST(KeysGrammar, TheCommandReadsTheTable) {
    const std::vector<GrammarRow> rows = grammar_rows();
    // An empty table would let the loop below pass without checking anything.
    ASSERT_FALSE(rows.empty());
    ScratchDir dir;
    const std::string path = dir.file("keys.txt");
    for (const GrammarRow &row : rows) {
        SCOPED_TRACE("keys-grammar.tsv:" + std::to_string(row.line_no) + ": " + shown(row.file));
        write_file(path, row.file);
        std::vector<std::string> args = {"quenfel", "--keys", path, "in.y4m", "out.y4m"};
        std::vector<char *> argv;
        // The pointers reach into the strings of args, which must stay unchanged until the parse
        // is done.
        for (std::string &a : args) argv.push_back(a.data());
        try {
            const Options o = parse_options(static_cast<int>(argv.size()), argv.data());
            EXPECT_EQ(row.outcome, "keys") << "read as " << keys_text(o);
            EXPECT_EQ(keys_text(o), row.expected);
        } catch (const CliError &e) {
            const std::string message = e.what();
            EXPECT_EQ(e.status, EXIT_USAGE) << message;
            const std::string where = row.outcome == "file" ? "--keys " + shown(path) + ": "
                                      : row.outcome.compare(0, 5, "line ") == 0
                                          ? shown(path) + ":" + row.outcome.substr(5) + ": "
                                          : "(keys expected)";
            EXPECT_EQ(message.compare(0, where.size(), where), 0) << message;
            EXPECT_NE(message.find(row.expected), std::string::npos) << message;
            EXPECT_EQ(printable(message), message) << "the message is not printable";
        }
    }
}

}  // namespace
