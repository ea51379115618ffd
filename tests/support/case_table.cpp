// SPDX-License-Identifier: ISC
//
// case_table.cpp - reads the TAB-separated case files, with their escapes.

#include "case_table.hpp"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace {

// Turns the TAB-separated case files into vectors of structs for the tests. read_rows does the
// common work: it skips blank and '#' lines, splits the others at their TABs, decodes the fields
// with unescape and passes them to a callback, which adds one struct per row. The files are read
// afresh on each call, and a file that cannot be opened or a row with the wrong number of fields
// throws.
int hex_digit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    throw std::runtime_error("bad hex digit in a case file");
}

// A field with \\ \t \n \r \xHH decoded.
std::string unescape(std::string_view field)
{
    std::string out;
    for (size_t i = 0; i < field.size(); ++i) {
        // A backslash that ends the field has nothing to escape and is kept.
        if (field[i] != '\\' || i + 1 == field.size()) {
            out += field[i];
            continue;
        }
        switch (field[++i]) {
        case 't':
            out += '\t';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 'x':
            // i stands on the x, so the digits must lie at i + 1 and i + 2: \x41 gives 4 * 16 + 1
            // = 65, 'A', while \x4 throws.
            if (i + 2 >= field.size())
                throw std::runtime_error("short \\x escape in a case file");
            out += static_cast<char>(hex_digit(field[i + 1]) * 16 +
                                     hex_digit(field[i + 2]));
            i += 2;
            break;
        // Covers the doubled backslash, and also drops the backslash before an unknown letter: \q
        // gives q.
        default:
            out += field[i];
            break;
        }
    }
    return out;
}

// The fields of each case line of a file, with its line number.
template <typename Use>
void read_rows(const char *file, size_t fields, Use &&use)
{
    const std::string path = std::string(DIRWARP_CASES_DIR) + "/" + file;
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        // Skipped lines still count in number, which keeps the messages true to the file.
        if (line.empty() || line[0] == '#')
            continue;
        std::vector<std::string> row;
        size_t start = 0;
        for (;;) {
            // Splitting comes before decoding, so a \t escape can put a TAB inside a field. A TAB
            // at the end of the line leaves an empty last field, which counts.
            const size_t tab = line.find('\t', start);
            row.push_back(unescape(std::string_view(line).substr(
                start,
                tab == std::string::npos ? std::string::npos : tab - start)));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        if (row.size() != fields)
            throw std::runtime_error(path + ":" + std::to_string(number) +
                                     ": wrong number of fields");
        use(row, number);
    }
}

} // namespace

std::vector<RewriteCase> rewrite_cases()
{
    std::vector<RewriteCase> cases;
    read_rows("rewrite.tsv", 6, [&](std::vector<std::string> &f, int line) {
        RewriteCase c;
        // An empty field is a map set to the empty string; only this word leaves c.map without a
        // value.
        if (f[0] != "@unset")
            c.map = f[0];
        c.name = f[1];
        c.strings = f[2];
        c.strings_element = std::stoul(f[3]);
        c.paths = f[4];
        c.paths_element = std::stoul(f[5]);
        c.line = line;
        cases.push_back(std::move(c));
    });
    return cases;
}

std::vector<RefusedCase> refused_cases()
{
    std::vector<RefusedCase> cases;
    read_rows("refused.tsv", 5, [&](std::vector<std::string> &f, int line) {
        cases.push_back(RefusedCase{f[0], f[1], std::stoul(f[2]),
                                    std::stoul(f[3]), f[4], line});
    });
    return cases;
}

std::ostream &operator<<(std::ostream &os, const RewriteCase &c)
{
    return os << "rewrite.tsv:" << c.line << " map '"
              << c.map.value_or("(unset)") << "' name '" << c.name << "'";
}

std::ostream &operator<<(std::ostream &os, const RefusedCase &c)
{
    return os << "refused.tsv:" << c.line << " map '" << c.map << "'";
}
