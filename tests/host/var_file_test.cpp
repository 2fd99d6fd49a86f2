// The variable file: one table of good lines with what they mean, one of bad
// lines with the message each must give, and the line numbers of a file.
#include <gtest/gtest.h>

#include "host/var_file.h"

using namespace host;

namespace {

// Feeds variable lines to parseVariables as text and to loadVariables as files, then checks the
// variables and error strings both hand back. The two tables hold one line per row and parse it
// with fresh output containers, so no row can see another row's names or errors. The later tests
// cover what a single line cannot show: duplicates, line counting across a file, and errors of the
// file itself.
struct Good {
    const char* line;
    const char* name;
    // A line may give the type by number or by name: "8" and "h-word" must both end up as 8.
    int type;
    int count;
    // -1 when the line leaves the fifth field out; 0 is a real station, as the J-WORD row shows.
    int station;
    // For h-bit and a-bit the last digit of the address is a hex bit number and the rest a decimal
    // word: 0010A is 10 * 16 + 10 = 170. For l-bit and m-bit the whole address is decimal, so 100
    // stays 100.
    int position;   // bit position or word address
    int firstWord;
    // Counts the words touched, not the bits: 3 bits from 31 are bits 31 to 33, which lie in words
    // 1 and 2.
    int wordCount;
};

const Good kGood[] = {
    {"w h-word 100 2", "w", 8, 2, -1, 100, 100, 2},
    {"w 8 100 2", "w", 8, 2, -1, 100, 100, 2},
    {"b h-bit 0010A 1", "b", 0, 1, -1, 170, 10, 1},
    {"b 0 5 1", "b", 0, 1, -1, 5, 0, 1},
    {"b a-bit 1f 3", "b", 5, 3, -1, 31, 1, 2},
    {"b l-bit 100 1", "b", 6, 1, -1, 100, 6, 1},
    {"x_1.y-z o-word 127 1 254", "x_1.y-z", 16, 1, 254, 127, 127, 1},
    {"_w J-WORD 11263 1 0", "_w", 10, 1, 0, 11263, 11263, 1},
    {"w b-word 0 1  # trailing comment", "w", 14, 1, -1, 0, 0, 1},
    {"\tw\tc-word\t7\t4\t3\r", "w", 15, 4, 3, 7, 7, 4},
    {"m m-bit 32767 1", "m", 7, 1, -1, 32767, 2047, 1},
};

TEST(VarFile, GoodLines)
{
    for (const Good& g : kGood) {
        QVector<HostVariable> vars;
        QStringList errors;
        // ASSERT, because vars[0] is read below; a failing row therefore ends the whole loop.
        ASSERT_TRUE(parseVariables(QString::fromLatin1(g.line), "f", &vars, &errors))
            << g.line << ": " << errors.join('\n').toStdString();
        ASSERT_EQ(vars.size(), 1) << g.line;
        const HostVariable& v = vars[0];
        EXPECT_EQ(v.name, QLatin1String(g.name)) << g.line;
        EXPECT_EQ(v.type, g.type) << g.line;
        EXPECT_EQ(v.count, g.count) << g.line;
        EXPECT_EQ(v.station, g.station) << g.line;
        EXPECT_EQ(v.position, g.position) << g.line;
        EXPECT_EQ(v.firstWord(), g.firstWord) << g.line;
        EXPECT_EQ(v.wordCount(), g.wordCount) << g.line;
        EXPECT_EQ(v.line, 1) << g.line;
    }
}

struct Bad {
    const char* line;
    // Only a part of the message, so a row pins the words it is about and leaves the rest free to
    // change.
    const char* message;   // must appear in "f:1: ..."
};

// Several range rows sit exactly one item over the edge: 2047F is 2047 * 16 + 15 = 32767, the last
// bit of area h, so a count of 2 no longer fits.
const Bad kBad[] = {
    {"w h-word 100", "expected 'name type address count [station]', found 3 fields"},
    {"w h-word 100 1 2 3", "found 6 fields"},
    {"9w h-word 100 1", "bad name '9w'"},
    {"caf\xc3\xa9 h-word 100 1", "(ASCII letters, digits, '_', '.', '-'; starting with an ASCII letter"},
    {"\xc3\xa9t\xc3\xa9 h-word 100 1", "bad name"},
    {"w x-word 100 1", "unknown type 'x-word'"},
    {"w 17 100 1", "unknown type '17'"},
    {"w -1 100 1", "unknown type '-1'"},
    {"w b-bit 0 1", "unknown type 'b-bit'"},      // area b has word access only
    {"w l-word 0 1", "unknown type 'l-word'"},    // area l has bit access only
    {"w h-bit 12G 1", "bad address '12G' for type h-bit"},
    {"w h-bit -1F 1", "bad address '-1F'"},
    {"w h-word 1A 1", "bad address '1A' for type h-word: a decimal number"},
    {"w h-word -3 1", "bad address '-3'"},
    {"w h-word 0 0", "bad count '0'"},
    {"w h-word 0 x", "bad count 'x'"},
    {"w h-word 2047 2", "2 words at 2047 does not fit in area h (2048 words)"},
    {"w h-word 2048 1", "1 word at 2048 does not fit in area h (2048 words)"},
    {"w l-bit 32767 2", "2 bits at 32767 does not fit in area l (32768 bits)"},
    {"w o-word 128 1", "does not fit in area o (128 words)"},
    {"w h-bit 2047F 2", "2 bits at 2047F does not fit in area h (32768 bits)"},
    {"w h-bit 99999999F 1", "does not fit in area h"},
    {"w h-word 0 1 255", "bad station '255': 0..254"},
    {"w h-word 0 1 -1", "bad station '-1'"},
};

TEST(VarFile, BadLinesNameFileLineAndFault)
{
    for (const Bad& b : kBad) {
        QVector<HostVariable> vars;
        QStringList errors;
        // Decoded as UTF-8 because two rows hold an accented letter, which the name rule must
        // refuse although it is a letter.
        EXPECT_FALSE(parseVariables(QString::fromUtf8(b.line), "f", &vars, &errors)) << b.line;
        EXPECT_TRUE(vars.isEmpty()) << b.line;
        // One bad line gives one message, even when more than one field could be complained about.
        ASSERT_EQ(errors.size(), 1) << b.line;
        EXPECT_TRUE(errors[0].startsWith("f:1: ")) << errors[0].toStdString();
        EXPECT_TRUE(errors[0].contains(QLatin1String(b.message)))
            << b.line << " gave: " << errors[0].toStdString();
    }
}

TEST(VarFile, CommentsBlankLinesAndEveryBadLineReported)
{
    const QString text = QStringLiteral(
        "# the demo's variables\n"
        "\n"
        "counter b-word 0 1\r\n"
        "   # indented comment\n"
        "counter h-word 5 1\n"
        "bad h-word\n"
        "bit h-bit 0010A 1 # tail\n");
    QVector<HostVariable> vars;
    QStringList errors;
    EXPECT_FALSE(parseVariables(text, "demo.vars", &vars, &errors));
    ASSERT_EQ(errors.size(), 2);
    EXPECT_EQ(errors[0], "demo.vars:5: duplicate name 'counter' (first on line 3)");
    EXPECT_TRUE(errors[1].startsWith("demo.vars:6: expected")) << errors[1].toStdString();
    // The good lines are still delivered although the call returned false, so a caller must go by
    // the result and not by whether vars is empty. Of the two counters the first one stays.
    ASSERT_EQ(vars.size(), 2);
    EXPECT_EQ(vars[0].line, 3);
    EXPECT_EQ(vars[1].name, "bit");
    EXPECT_EQ(vars[1].line, 7);
}

TEST(VarFile, UnreadableFileIsOneError)
{
    QVector<HostVariable> vars;
    QStringList errors;
    EXPECT_FALSE(loadVariables("/nonexistent/x.vars", &vars, &errors));
    ASSERT_EQ(errors.size(), 1);
    // No line number here, since no line was ever read.
    EXPECT_TRUE(errors[0].startsWith("/nonexistent/x.vars: cannot read")) << errors[0].toStdString();
}

TEST(VarFile, ShippedExamplesParse)
{
    for (const char* file : {"demo.vars", "plant.vars", "stations.vars"}) {
        // XGT_EXAMPLES_DIR has to be defined as a string literal, because it is joined to "/" at
        // compile time.
        const QString path = QStringLiteral(XGT_EXAMPLES_DIR "/") + file;
        QVector<HostVariable> vars;
        QStringList errors;
        EXPECT_TRUE(loadVariables(path, &vars, &errors)) << errors.join('\n').toStdString();
        EXPECT_FALSE(vars.isEmpty()) << file;
    }
}

}  // namespace
