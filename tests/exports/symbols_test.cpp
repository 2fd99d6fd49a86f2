// The shared library defines exactly the names the public header exports,
// as plain C names, and carries the SONAME hosts link against.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace {

// The cast matters: isalnum() is undefined for a negative value, which a plain char can hold.
bool isNameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Every declaration that starts with LG_XGT_EXPORT: the name before its
// first '(' (a function, true) or ';' (a data object, false).
std::map<std::string, bool> headerExports()
{
    static const std::string kMacro = "LG_XGT_EXPORT";
    std::ifstream in(XGT_HEADER);
    EXPECT_TRUE(in.good()) << XGT_HEADER;
    std::map<std::string, bool> names;
    std::string line;
    while (std::getline(in, line)) {
        const size_t first = line.find_first_not_of(" \t");
        // The macro must be the first thing on the line, so its own #define does not count. The
        // character after it must not continue the name, or a longer macro with the same beginning
        // would match.
        if (first == std::string::npos || line.compare(first, kMacro.size(), kMacro) != 0 ||
            isNameChar(line[first + kMacro.size()]))
            continue;
        // A declaration counts only if its '(' or ';' is on the same line as the macro; other
        // lines are passed over.
        const size_t end = line.find_first_of("(;", first);
        if (end == std::string::npos)
            continue;
        // Walks back from the delimiter over blanks and then over name characters. In
        // "LG_XGT_EXPORT int Foo (int a);" end is at the '(', stop just behind the last 'o' and
        // begin at the 'F', which gives "Foo" and true.
        size_t stop = line.find_last_not_of(" \t", end - 1) + 1;
        size_t begin = stop;
        while (begin > 0 && isNameChar(line[begin - 1]))
            --begin;
        names[line.substr(begin, stop - begin)] = line[end] == '(';
    }
    return names;
}

// Returns the command's standard output. The command goes through a shell, so paths in it have to
// be quoted.
std::string run(const std::string& command)
{
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    EXPECT_NE(p, nullptr) << command;
    if (!p)
        return out;
    char buf[4096];
    size_t n;
    // The pipe is read to its end before pclose(), so the command cannot block on a full pipe
    // while it is being waited for.
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    // pclose() gives the wait status, which is 0 only if the command exited normally with 0.
    EXPECT_EQ(pclose(p), 0) << command;
    return out;
}

std::string quoted(const char* path) { return std::string("'") + path + "'"; }

// Defined dynamic symbols: name -> nm's type letter.
std::map<std::string, char> definedSymbols()
{
    // -D reads the dynamic symbol table, the one dlsym() and the loader search, so names that
    // exist only in the ordinary symbol table do not appear.
    std::istringstream lines(run(quoted(XGT_NM) + " -D --defined-only " + quoted(XGT_LIBRARY)));
    std::map<std::string, char> symbols;
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string value, type, name;
        // A line reads like "0000000000001139 T Foo". One with fewer than three fields, such as an
        // empty line, is skipped.
        if (fields >> value >> type >> name)
            symbols[name] = type.at(0);
    }
    return symbols;
}

// Names the toolchain may add to any shared library.
bool isToolchainName(const std::string& name)
{
    static const std::set<std::string> standard = {"_init", "_fini", "_edata", "_end",
                                                   "__bss_start", "_DYNAMIC", "_GLOBAL_OFFSET_TABLE_"};
    // Besides the listed names, whatever starts with two underscores passes. A mangled C++ name
    // starts with "_Z" and so does not.
    return standard.count(name) || (name.rfind("__", 0) == 0);
}

}  // namespace

// Guards the comparison below: were the header parsed wrongly, the two sets would be compared on a
// false basis. Data and functions are both sampled because the flag decides which nm letter is
// expected.
TEST(Exports, HeaderIsReadAsExpected)
{
    const auto names = headerExports();
    // A few of each kind, so a parse that finds nothing cannot pass.
    EXPECT_GE(names.size(), 50u);
    for (const char* data : {"PLC_driver", "LB", "LW", "RWI"}) {
        ASSERT_TRUE(names.count(data)) << data;
        EXPECT_FALSE(names.at(data)) << data;
    }
    for (const char* fn : {"QueryFinishFlag", "GetRegisterData", "SetRegisterData", "CalSUM"}) {
        ASSERT_TRUE(names.count(fn)) << fn;
        EXPECT_TRUE(names.at(fn)) << fn;
    }
}

TEST(Exports, LibraryDefinesExactlyTheHeadersNames)
{
    // Compared in both directions: each header name must be defined, and each defined name must be
    // in the header or come from the toolchain.
    const auto expected = headerExports();
    const auto defined = definedSymbols();
    ASSERT_FALSE(defined.empty());

    for (const auto& e : expected) {
        const auto it = defined.find(e.first);
        if (it == defined.end()) {
            // Reports and goes on, so one run lists all the missing names.
            ADD_FAILURE() << "not defined under its plain C name: " << e.first;
            continue;
        }
        // T is a global symbol in the text section; a weak function, W, would not do. For data, B,
        // D, G and S are global symbols in writable sections, so a read-only object, R, fails.
        if (e.second)
            EXPECT_EQ(it->second, 'T') << e.first << " should be a function";
        else
            EXPECT_NE(std::string("BDGS").find(it->second), std::string::npos)
                << e.first << " should be a data object, nm says " << it->second;
    }
    for (const auto& d : defined) {
        if (expected.count(d.first))
            continue;
        // Separate only for the sake of the message: a "_Z" name is not a toolchain name either
        // and would fail in the next branch.
        if (d.first.rfind("_Z", 0) == 0)
            ADD_FAILURE() << "C++ name leaks out: " << d.first;
        else if (!isToolchainName(d.first))
            ADD_FAILURE() << "defined but not in the public header: " << d.first;
    }
}

TEST(Exports, SonameIsMajorVersionOne)
{
    const std::string dynamic = run(quoted(XGT_READELF) + " -d " + quoted(XGT_LIBRARY));
    // The entry looks like "(SONAME) Library soname: [name]". NEEDED entries have brackets too, so
    // the search for '[' starts at this tag.
    const size_t tag = dynamic.find("(SONAME)");
    ASSERT_NE(tag, std::string::npos) << dynamic;
    const size_t open = dynamic.find('[', tag);
    const size_t close = dynamic.find(']', open);
    // Covers a missing '[' as well: open is then npos, and a search that starts at npos finds
    // nothing.
    ASSERT_NE(close, std::string::npos) << dynamic;
    EXPECT_EQ(dynamic.substr(open + 1, close - open - 1), "libLG_XGT_CPU.so.1");
}
