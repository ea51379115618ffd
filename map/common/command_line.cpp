// SPDX-License-Identifier: ISC
//
// command_line.cpp - a verb's arguments split into its options and its
// operands.

#include "common/command_line.hpp"

#include "common/messages.hpp"
#include "common/text/file_name.hpp"

#include <algorithm>

namespace dirwarp::tool {

namespace {

// A lone "-" is one byte long and so fails here, which makes it an operand; "--" passes, so run
// has to deal with it before it looks for a form.
bool is_option(std::string_view arg)
{
    return arg.size() > 1 && arg[0] == '-';
}

// The form of arg ("--format=json", "-eVALUE", "-r"), or nothing.  A short
// option with a value takes the rest of arg as it; one without must be
// arg whole.
const OptionForm *form_of(std::string_view arg,
                          std::span<const OptionForm> forms)
{
    const bool long_form = arg.starts_with("--");
    // Without an "=", find gives npos and the whole of arg is the name. "--format=json" gives
    // "--format", and "-e/b" gives "-e".
    const std::string_view name =
        long_form ? arg.substr(0, arg.find('=')) : arg.substr(0, 2);
    const auto s =
        std::find_if(forms.begin(), forms.end(),
                     [&](const OptionForm &o) { return o.name == name; });
    if (s == forms.end())
        return nullptr;
    if (s->value.empty() && name.size() != arg.size())
        return nullptr; // "--force=1", "-rl"
    return &*s;
}

// One pass over the arguments, with i_ shared by run and take. An object serves for one run, since
// run moves line_ out at its end.
class Parser {
  public:
    Parser(std::string_view verb, std::span<char *const> args, Order order)
        : verb_(verb), args_(args), order_(order)
    {
    }

    std::optional<CommandLine> run(std::span<const OptionForm> forms)
    {
        for (; i_ < args_.size(); ++i_) {
            const std::string_view arg = args_[i_];
            if (ended_) {
                line_.operands.push_back(args_[i_]);
            } else if (arg == "--" && order_ != Order::leading) {
                // The "--" itself is dropped; a second one is an operand, as ended_ is tested
                // first.
                ended_ = true;
            } else if (const OptionForm *s =
                           is_option(arg) ? form_of(arg, forms) : nullptr) {
                if (!take(*s, arg))
                    return std::nullopt;
            } else if (is_option(arg) && order_ != Order::leading) {
                usage_error("unknown option " + echoed(arg) + " for " +
                            std::string(verb_));
                return std::nullopt;
            } else {
                line_.operands.push_back(args_[i_]);
                // In the orders first and leading, one operand ends the options, so the "-0" of
                // {"/a", "-0"} is an operand too.
                ended_ = order_ != Order::mixed;
            }
        }
        return std::move(line_);
    }

  private:
    // The option of form s at arg, with its value from arg or from the
    // next argument.
    bool take(const OptionForm &s, std::string_view arg)
    {
        if (s.value.empty()) {
            line_.options.push_back({s.name, ""});
            return true;
        }
        if (arg.size() > s.name.size()) {
            // "--format=json" has a name of 8 bytes and a value from byte 9; "-e/b" has its value
            // from byte 2. "--format=" gives an empty value and does not take the next argument.
            const size_t skip = arg.starts_with("--") ? 1 : 0; // the "="
            line_.options.push_back({s.name, arg.substr(s.name.size() + skip)});
            return true;
        }
        if (i_ + 1 == args_.size()) {
            usage_error(std::string(s.name) + " needs a " +
                        std::string(s.value));
            return false;
        }
        // Moves i_ onto the value, so that run goes on after it. The value is taken whatever it
        // looks like: "-e", "-r" gives -e the value "-r".
        line_.options.push_back({s.name, args_[++i_]});
        return true;
    }

    std::string_view verb_;
    // Viewed, not copied: the values and operands handed back point into these strings, which must
    // outlive the CommandLine.
    std::span<char *const> args_;
    Order order_;
    size_t i_ = 0;
    bool ended_ = false;
    CommandLine line_;
};

} // namespace

bool CommandLine::has(std::string_view name) const
{
    return std::any_of(options.begin(), options.end(),
                       [&](const GivenOption &o) { return o.name == name; });
}

std::optional<CommandLine> parse_command_line(std::string_view verb, int argc,
                                              char **argv,
                                              std::span<const OptionForm> forms,
                                              Order order)
{
    // argc must not be negative, as the cast would make it a huge length.
    return Parser(verb, std::span(argv, static_cast<size_t>(argc)), order)
        .run(forms);
}

} // namespace dirwarp::tool
