// SPDX-License-Identifier: ISC
//
// window_test.cpp - the window that rewrites names of a small map in one
// pass, and the compact index of a large one, give the same bytes as the
// general path, and as the plain reading of the rule, on random maps and names
// fed in random pieces: names that end at, before and inside a key, nested and
// equal keys, keys and replacements too long for the window, names longer than
// it, NUL bytes, empty lines, a last line without its end, each line end and
// NUL rule; joined as the paths rule's plain names are.

#include "random.hpp"

#include <dirwarp/block_io.hpp>
#include <dirwarp/line_stream.hpp>
#include <dirwarp/window_map.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace {

namespace stream = dirwarp::stream;

struct Rule {
    std::string key;
    std::string replacement;
};

// How lines end and whether a NUL byte ends a name: dirwarp-strings -,
// apply and apply -0.
struct Ending {
    const char *what;
    char sep;
    bool cut;
};

constexpr Ending endings[] = {
    {"lines", '\n', true},
    {"records", '\n', false},
    {"nul_records", '\0', false},
};

// The rule read plainly: the first key the name begins with at a "/" or
// its end.
std::string plain(const std::vector<Rule> &rules, const std::string &input,
                  const Ending &e)
{
    std::string out;
    size_t at = 0;
    while (at < input.size()) {
        size_t stop = input.find(e.sep, at);
        if (stop == std::string::npos)
            stop = input.size();
        std::string name = input.substr(at, stop - at);
        if (e.cut)
            name = name.substr(0, name.find('\0'));
        std::string line = name;
        for (const Rule &r : rules) {
            const size_t n = r.key.size();
            if (name.compare(0, n, r.key) == 0 &&
                (name.size() == n || name[n] == '/')) {
                line = r.replacement + name.substr(n);
                break;
            }
        }
        out += line;
        out += e.sep;
        at = stop + 1;
    }
    return out;
}

// Everything written to fd since it was made.
std::string contents(int fd)
{
    std::string bytes;
    char buf[65536];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n = 0; (n = read(fd, buf, sizeof buf)) > 0;)
        bytes.append(buf, static_cast<size_t>(n));
    return bytes;
}

// The stream of stdin mode over input, taken in pieces of up to `piece`
// bytes as reads would bring them, rewritten by a map built for isa.
std::string streamed(const std::vector<Rule> &rules, const std::string &input,
                     const Ending &e, stream::window_isa isa, size_t piece,
                     Random &rng)
{
    std::vector<stream::rule> views;
    views.reserve(rules.size());
    for (const Rule &r : rules)
        views.push_back({r.key, r.replacement});
    stream::stream_map map;
    EXPECT_EQ(map.build(views, isa), 1);
    stream::line_stream lines;
    EXPECT_EQ(lines.prepare(e.sep, e.cut), 1);
    stream::line_reader in;
    in.sep = e.sep;
    FILE *file = tmpfile();
    stream::out_buffer out;
    out.fd = fileno(file);
    size_t at = 0;
    for (;;) {
        const size_t n = std::min(input.size() - at, 1 + rng.below(piece));
        std::string held(in.held());
        held.append(input, at, n);
        at += n;
        EXPECT_EQ(in.hold(held.data(), held.size(), 64), 1);
        in.at_eof = at == input.size();
        EXPECT_EQ(lines.rewrite(map, in, out), stream::failure::none);
        if (in.end_last_line()) {
            EXPECT_EQ(lines.rewrite(map, in, out), stream::failure::none);
        }
        if (in.at_eof)
            break;
    }
    EXPECT_EQ(lines.end_input(out), stream::failure::none);
    EXPECT_EQ(out.flush(), 1);
    std::string bytes = contents(fileno(file));
    fclose(file);
    return bytes;
}

// A large map of keys that stand alone, none a prefix of another at a
// "/", as most large maps' are; now and then one that nests after all.
std::vector<Rule> lone_rules(Random &rng)
{
    std::vector<Rule> rules;
    const size_t count = 17 + rng.below(40);
    for (size_t i = 0; i < count; ++i)
        rules.push_back(
            {"/d/" + std::to_string(i) + rng.text("ab.", rng.below(5)),
             "/r" + std::to_string(i)});
    if (rng.below(3) == 0)
        rules.push_back({rules[rng.below(count)].key + "/in", "/nested"});
    if (rng.below(3) == 0)
        rules.push_back({rules[rng.below(count)].key, "/again"});
    return rules;
}

// A map of a few keys that nest and share bytes, now and then one too long
// for the window or holding the line end; every fourth a large map of keys
// that stand alone.
std::vector<Rule> random_rules(Random &rng, const Ending &e)
{
    if (rng.below(4) == 0)
        return lone_rules(rng);
    std::vector<Rule> rules;
    const size_t count = 1 + rng.below(rng.below(4) == 0 ? 20 : 6);
    for (size_t i = 0; i < count; ++i) {
        std::string key;
        if (!rules.empty() && rng.below(2) == 0) {
            // Nested in, equal to or a piece of an earlier key.
            key = rules[rng.below(rules.size())].key;
            key = key.substr(0, rng.below(key.size() + 1));
            if (rng.below(2) == 0)
                key += "/" + rng.text("ab", rng.below(4));
        } else {
            key =
                "/" + rng.text("ab/.", rng.below(rng.below(8) == 0 ? 70 : 30));
        }
        if (rng.below(40) == 0)
            key.insert(key.size() / 2, 1, e.sep);
        const size_t with = rng.below(rng.below(10) == 0 ? 70 : 20);
        rules.push_back({key, "/" + rng.text("xy/", with)});
    }
    return rules;
}

// Names under the keys or near them, of every length around the window.
std::string random_input(Random &rng, const std::vector<Rule> &rules,
                         const Ending &e)
{
    std::string input;
    while (input.size() < 20000) {
        std::string name;
        if (rng.below(5) != 0) {
            const std::string &key = rules[rng.below(rules.size())].key;
            name = key.substr(0, key.size() -
                                     rng.below(rng.below(4) == 0 ? 3 : 1) *
                                         (key.empty() ? 0 : 1));
        }
        const size_t tail = rng.below(4) == 0 ? rng.below(300) : rng.below(130);
        name += rng.text("ab/.", tail);
        if (rng.below(30) == 0)
            name.insert(rng.below(name.size() + 1), 1, '\0');
        if (e.sep == '\0')
            for (char &c : name)
                c = c == '\0' ? 'n' : c;
        input += name;
        input += e.sep;
    }
    if (rng.below(2) == 0)
        input.pop_back();
    return input;
}

// The windows this processor runs, none where it runs no window at all.
std::vector<stream::window_isa> runnable_isas()
{
    std::vector<stream::window_isa> isas = {stream::window_isa::sse2,
                                            stream::window_isa::avx2};
    std::erase_if(isas, [](stream::window_isa isa) {
        return !stream::window_isa_runs(isa) ||
               stream::best_window_isa() == stream::window_isa::none;
    });
    return isas;
}

TEST(Window, AgreesWithTheGeneralPathAndTheRule)
{
    const std::vector<stream::window_isa> isas = runnable_isas();
    if (isas.empty())
        GTEST_SKIP() << "no window on this processor";
    Random rng(20270101);
    for (int round = 0; round < 90; ++round) {
        const Ending &e = endings[round % 3];
        const std::vector<Rule> rules = random_rules(rng, e);
        const std::string input = random_input(rng, rules, e);
        const size_t piece = rng.below(2) == 0 ? 300 : 70000;
        const std::string want = plain(rules, input, e);
        EXPECT_EQ(
            streamed(rules, input, e, stream::window_isa::none, piece, rng),
            want)
            << e.what << " round " << round;
        for (const stream::window_isa isa : isas)
            EXPECT_EQ(streamed(rules, input, e, isa, piece, rng), want)
                << e.what << " round " << round << " isa "
                << static_cast<int>(isa);
    }
}

// The paths rule's plain names: not empty, no "//" or "/./", no "/" or
// "/." at the end, no "." piece at the start.
bool plain_path(std::string_view name)
{
    return !name.empty() && !name.ends_with('/') && !name.ends_with("/.") &&
           name != "." && !name.starts_with("./") &&
           name.find("//") == std::string_view::npos &&
           name.find("/./") == std::string_view::npos;
}

// The first key a name begins with at a "/" or its end, if any.
const Rule *first_key(const std::vector<Rule> &rules, std::string_view name)
{
    for (const Rule &r : rules)
        if (name.starts_with(r.key) &&
            (name.size() == r.key.size() || name[r.key.size()] == '/'))
            return &r;
    return nullptr;
}

// A name as the window joins it: a plain one under a key its replacement
// and the rest behind the "/" that follows the key; what the window must
// leave to its caller marked.
std::string joined(const std::vector<Rule> &rules, std::string_view name)
{
    if (!plain_path(name))
        return "!" + std::string(name);
    const Rule *r = first_key(rules, name);
    if (r == nullptr)
        return std::string(name);
    const size_t kl = r->key.size();
    return r->replacement +
           std::string(name.substr(kl < name.size() ? kl + 1 : kl));
}

// The records of input run through a joining window, a small map's by its
// keys or a large one's by its scan: each record it stops at is one it
// must leave (not plain, too long for it), which the caller puts out.
std::string windowed(const std::vector<Rule> &rules, const std::string &input,
                     char sep, stream::window_isa isa, bool scan)
{
    std::vector<stream::rule> views;
    std::vector<std::string> padded;
    padded.reserve(rules.size() + 1);
    for (const Rule &r : rules) {
        views.push_back({r.key, r.replacement});
        padded.push_back(r.replacement + std::string(stream::slack, '\0'));
    }
    padded.emplace_back(stream::slack, '\0');
    stream::window_map w;
    EXPECT_TRUE(w.build(views, isa, true));
    const std::string in = input + std::string(stream::slack, '\0');
    std::string out(input.size() * 3 + 2 * stream::window_map::most_out, 'o');
    const auto find = [&](const char *name, size_t len) {
        const Rule *r = first_key(rules, {name, len});
        if (r == nullptr)
            return stream::window_map::found{padded.back().data(), 0, 0};
        const size_t kl = r->key.size();
        return stream::window_map::found{
            padded[static_cast<size_t>(r - rules.data())].data(),
            r->replacement.size(), kl + (kl < len ? 1 : 0)};
    };
    const char *p = in.data();
    const char *const end = in.data() + input.size();
    char *o = out.data();
    const char *room = out.data() + out.size() - stream::window_map::most_out;
    while (p < end) {
        p = scan ? stream::window_map::scan(isa, p, end, &o, room, sep, false,
                                            find, true)
                 : w.run(p, end, &o, room, sep, false);
        if (p == end)
            break;
        const char *stop = std::find(p, end, sep);
        const std::string_view name(p, static_cast<size_t>(stop - p));
        EXPECT_TRUE(!plain_path(name) ||
                    name.size() >= stream::window_map::window || stop == end)
            << "the window left a name it could take: " << name;
        const std::string left = joined(rules, name) + sep;
        o = std::copy(left.begin(), left.end(), o);
        p = stop == end ? end : stop + 1;
    }
    return {out.data(), o};
}

// Joined, the window rewrites the plain names as the paths rule's stream
// does (the "/" behind a key the name goes on after dropped with it) and
// leaves every other name to its caller, by its keys and by the scan of a
// large map.
TEST(Window, JoinsPlainNamesAndLeavesTheOthers)
{
    const std::vector<stream::window_isa> isas = runnable_isas();
    if (isas.empty())
        GTEST_SKIP() << "no window on this processor";
    Random rng(20270102);
    for (int round = 0; round < 60; ++round) {
        const char sep = round % 2 == 0 ? '\n' : '\0';
        std::vector<Rule> rules;
        const size_t count = 1 + rng.below(6);
        for (size_t i = 0; i < count; ++i)
            rules.push_back(
                {rng.below(8) == 0 ? "" : "/" + rng.text("ab/", rng.below(12)),
                 "/" + rng.text("xy", rng.below(8)) + "/"});
        std::string input;
        std::string want;
        while (input.size() < 8000) {
            std::string name;
            if (rng.below(4) != 0)
                name = rules[rng.below(rules.size())].key;
            name += rng.text("ab/.", rng.below(rng.below(6) == 0 ? 200 : 40));
            input += name + sep;
            want += joined(rules, name) + sep;
        }
        for (const stream::window_isa isa : isas)
            for (const bool scan : {false, true})
                EXPECT_EQ(windowed(rules, input, sep, isa, scan), want)
                    << "round " << round << " isa " << static_cast<int>(isa)
                    << (scan ? " scan" : " keys");
    }
}

// The window takes a map only where it can: few keys, short keys and
// replacements, and no key that holds the line end.
TEST(Window, TakesTheMapsItCan)
{
    if (stream::best_window_isa() == stream::window_isa::none)
        GTEST_SKIP() << "no window on this processor";
    struct Case {
        const char *what;
        std::vector<Rule> rules;
        bool lines; // usable for lines ending with a newline
    };
    const std::string k62 = "/" + std::string(61, 'k');
    const Case cases[] = {
        {"few short keys", {{"/a", "/x"}, {"", "/r"}}, true},
        {"longest key", {{k62 + "k", "/x"}}, true},
        {"key too long", {{k62 + "kk", "/x"}}, false},
        {"longest replacement", {{"/a", std::string(64, 'r')}}, true},
        {"replacement too long", {{"/a", std::string(65, 'r')}}, false},
        {"key with a newline", {{"/a\nb", "/x"}}, false},
    };
    for (const Case &c : cases) {
        std::vector<stream::rule> views;
        for (const Rule &r : c.rules)
            views.push_back({r.key, r.replacement});
        stream::window_map w;
        (void)w.build(views, stream::best_window_isa());
        EXPECT_EQ(w.usable_for('\n'), c.lines) << c.what;
    }
    std::vector<stream::rule> many(stream::window_map::max_keys + 1,
                                   stream::rule{"/a", "/x"});
    stream::window_map w;
    EXPECT_FALSE(w.build(many, stream::best_window_isa()));
}

} // namespace
