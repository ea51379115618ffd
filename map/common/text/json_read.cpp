// SPDX-License-Identifier: ISC
//
// json_read.cpp - a JSON text read back into values.

#include "common/text/json_read.hpp"

#include <charconv>

namespace dirwarp::tool {

// Parses one JSON text into a tree of JsonValue by recursive descent, and looks members up in that
// tree. A single cursor moves forward over the text: value() chooses a parser from the next byte,
// and object() and array() call value() again one level deeper. Strings are decoded to bytes on
// the way, so the tree owns copies and keeps no view of the text. A parser that fails records a
// message through fail() and returns false, which every caller passes up until document() hands
// the message out.
const JsonValue *JsonValue::get(std::string_view key) const
{
    // Duplicate names are all kept by the parser, and the first one wins here: {"a":1,"a":2} gives
    // 1 for "a". A value that is not an object has no names, so it gives nullptr.
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == key)
            return &values[i];
    return nullptr;
}

namespace {

// The outermost value is at depth 0, so a value inside 64 containers is still read and one inside
// 65 is refused.
constexpr int max_depth = 64;

// The code point as UTF-8.
void put_utf8(uint32_t c, std::string &out)
{
    // The lead byte tells the length and each later byte carries six bits: 0xe9 has 0xe9 >> 6 = 3
    // and low bits 0x29, which gives c3 a9.
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xc0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xe0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (c & 0x3f));
    }
}

// One pass over one text. at_ never goes beyond text_.size(), which the substr() calls and the
// subtraction in hex4() rely on. A reader serves a single document, as neither at_ nor what_ is
// ever reset.
class Reader {
  public:
    explicit Reader(std::string_view text) : text_(text) {}

    std::optional<JsonValue> document(std::string &error)
    {
        JsonValue v;
        if (!value(v, 0))
            return failed(error);
        // Only white space may follow the value, so "1 2" is refused at byte 3 although "1" alone
        // was read.
        space();
        if (at_ < text_.size()) {
            fail("");
            return failed(error);
        }
        return v;
    }

  private:
    std::optional<JsonValue> failed(std::string &error) const
    {
        error = what_;
        return std::nullopt;
    }

    // Records what is wrong at the current byte; false, for the callers.
    bool fail(std::string_view what)
    {
        // The first failure is kept, as it is nearest the cause. Callers can therefore add their
        // own fail("") after an inner parser has failed without replacing its message. An empty
        // what means that the byte at at_, or the end of the text, is itself the error.
        if (!what_.empty())
            return false;
        if (!what.empty())
            what_ = std::string(what);
        else if (at_ >= text_.size())
            what_ = "unexpected end";
        else if (static_cast<unsigned char>(text_[at_]) >= 0x20 &&
                 static_cast<unsigned char>(text_[at_]) < 0x7f)
            what_ = std::string("unexpected '") + text_[at_] + "'";
        else
            what_ = "unexpected byte";
        what_ += " at byte " + std::to_string(at_ + 1);
        return false;
    }

    void space()
    {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' ||
                                      text_[at_] == '\n' || text_[at_] == '\r'))
            ++at_;
    }

    bool take(char c)
    {
        // White space is consumed even when c is not found, so a fail("") that follows names the
        // next byte that matters rather than a blank.
        space();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    bool word(std::string_view w)
    {
        // On a mismatch at_ stays on the word's first letter, which the message then names. What
        // follows the word is left to the caller: "truex" fails at the 'x'.
        if (text_.substr(at_, w.size()) != w)
            return fail("");
        at_ += w.size();
        return true;
    }

    // NOLINTNEXTLINE(misc-no-recursion): no deeper than max_depth
    bool value(JsonValue &v, int depth)
    {
        space();
        if (depth > max_depth)
            return fail("nested too deep");
        if (at_ >= text_.size())
            return fail("");
        switch (text_[at_]) {
        case '{':
            return object(v, depth);
        case '[':
            return array(v, depth);
        case '"':
            v.type = JsonValue::Type::string;
            return string(v.string);
        case 't':
            v.type = JsonValue::Type::boolean;
            v.boolean = true;
            return word("true");
        case 'f':
            v.type = JsonValue::Type::boolean;
            return word("false");
        case 'n':
            return word("null");
        default:
            // Every other byte lands here, also one that can begin no value: the ']' of "[1,]" has
            // no digits, so number() reports it at byte 4.
            return number(v);
        }
    }

    // NOLINTNEXTLINE(misc-no-recursion): no deeper than max_depth
    bool object(JsonValue &v, int depth)
    {
        v.type = JsonValue::Type::object;
        ++at_;
        if (take('}'))
            return true;
        do {
            space();
            std::string name;
            // A name is required after each comma as well as after the brace, so {"a":1,} is
            // refused at its '}'.
            if (at_ >= text_.size() || text_[at_] != '"' || !string(name))
                return fail("");
            if (!take(':'))
                return fail("");
            JsonValue member;
            if (!value(member, depth + 1))
                return false;
            // Both vectors grow together, and only once the member is complete, so index i means
            // the same member in each.
            v.names.push_back(std::move(name));
            v.values.push_back(std::move(member));
        } while (take(','));
        return take('}') || fail("");
    }

    // NOLINTNEXTLINE(misc-no-recursion): no deeper than max_depth
    bool array(JsonValue &v, int depth)
    {
        v.type = JsonValue::Type::array;
        ++at_;
        if (take(']'))
            return true;
        // The empty array has returned already, so from here an item must come first and after
        // each comma.
        do {
            JsonValue item;
            if (!value(item, depth + 1))
                return false;
            v.items.push_back(std::move(item));
        } while (take(','));
        return take(']') || fail("");
    }

    bool number(JsonValue &v)
    {
        v.type = JsonValue::Type::number;
        const size_t start = at_;
        if (at_ < text_.size() && text_[at_] == '-')
            ++at_;
        const size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        // At least one digit is needed, and a leading zero must stand alone: "0" passes, "01" does
        // not. Going back to start makes the message name the number's first byte.
        if (at_ == digits || (text_[digits] == '0' && at_ - digits > 1)) {
            at_ = start;
            return fail("");
        }
        // A sign, a fraction or an exponent each leave the number without a value, even where it
        // is whole in effect, as in "1.0" or "1e3".
        bool whole = text_[start] != '-';
        if (at_ < text_.size() && text_[at_] == '.') {
            whole = false;
            if (!fraction_digits())
                return false;
        }
        if (at_ < text_.size() && (text_[at_] == 'e' || text_[at_] == 'E')) {
            whole = false;
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-'))
                ++at_;
            if (!fraction_digits(false))
                return false;
        }
        if (whole) {
            uint64_t n = 0;
            const auto [end, ec] =
                std::from_chars(text_.data() + start, text_.data() + at_, n);
            // A number past 2^64 - 1, such as 18446744073709551616, makes from_chars report a
            // range error; it is still accepted as JSON, with number left empty.
            if (ec == std::errc() && end == text_.data() + at_)
                v.number = n;
        }
        return true;
    }

    // One or more digits, after the '.' when dot.
    bool fraction_digits(bool dot = true)
    {
        if (dot)
            ++at_;
        const size_t digits = at_;
        while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9')
            ++at_;
        return at_ > digits || fail("");
    }

    bool hex4(uint32_t &code)
    {
        if (text_.size() - at_ < 4)
            return fail("");
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = text_[at_++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<uint32_t>(c - 'A' + 10);
            else
                return fail("bad \\u escape");
        }
        return true;
    }

    // After a backslash and 'u': a character, a surrogate pair, or a lone
    // low surrogate from U+DC80 to U+DCFF, which stands for a stray byte.
    bool unicode(std::string &out)
    {
        uint32_t code = 0;
        if (!hex4(code))
            return false;
        if (code >= 0xd800 && code < 0xdc00) {
            uint32_t low = 0;
            // After hex4() at_ may equal the text's size, where substr() gives an empty view, so a
            // text that ends here is refused as well.
            if (text_.substr(at_, 2) != "\\u")
                return fail("lone surrogate");
            at_ += 2;
            if (!hex4(low) || low < 0xdc00 || low >= 0xe000)
                return fail("lone surrogate");
            put_utf8(0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00), out);
        } else if (code >= 0xdc80 && code < 0xdd00) {
            out += static_cast<char>(code - 0xdc00);
        } else if (code >= 0xdc00 && code < 0xe000) {
            return fail("lone surrogate");
        } else {
            put_utf8(code, out);
        }
        return true;
    }

    bool escape(std::string &out)
    {
        if (at_ >= text_.size())
            return fail("");
        const char c = text_[at_++];
        switch (c) {
        case '"':
        case '\\':
        case '/':
            out += c;
            return true;
        case 'b':
            out += '\b';
            return true;
        case 'f':
            out += '\f';
            return true;
        case 'n':
            out += '\n';
            return true;
        case 'r':
            out += '\r';
            return true;
        case 't':
            out += '\t';
            return true;
        case 'u':
            return unicode(out);
        default:
            // Steps back so that the message names the letter after the backslash: "\x" with its
            // quotes fails at byte 3.
            --at_;
            return fail("bad escape");
        }
    }

    bool string(std::string &out)
    {
        // The caller has seen the opening quote at at_.
        ++at_;
        while (at_ < text_.size()) {
            const char c = text_[at_];
            if (c == '"') {
                ++at_;
                return true;
            }
            // Control bytes must come as escapes; a raw newline inside a string is refused.
            if (static_cast<unsigned char>(c) < 0x20)
                return fail("");
            ++at_;
            if (c == '\\') {
                if (!escape(out))
                    return false;
            } else {
                out += c;
            }
        }
        return fail("");
    }

    std::string_view text_;
    size_t at_ = 0;
    std::string what_;
};

} // namespace

std::optional<JsonValue> json_read(std::string_view text, std::string &error)
{
    return Reader(text).document(error);
}

} // namespace dirwarp::tool
