/*
 * Fills the caller's variables from command-line arguments. The registering methods each append an
 * entry with the option's name and a pointer to the caller's variable, so both must still exist
 * when read is called; a variable whose option is not given keeps its value. read hands each
 * argument to take, which stores it through the matching entry, and then checks for malformed
 * numbers and missing required options. What was stored before a failure stays stored.
 */
#include "tests/harness/options.h"

#include <cstdio>
#include <cstdlib>

namespace harness {

Options& Options::text(const char* name, std::string& value, bool required)
{
    known_.push_back({name, Kind::text, required, &value, nullptr, nullptr, false});
    return *this;
}

Options& Options::path(const char* name, std::string& value, bool required)
{
    known_.push_back({name, Kind::path, required, &value, nullptr, nullptr, false});
    return *this;
}

Options& Options::number(const char* name, std::uint64_t& value)
{
    known_.push_back({name, Kind::number, false, nullptr, &value, nullptr, false});
    return *this;
}

Options& Options::flag(const char* name, bool& value)
{
    known_.push_back({name, Kind::flag, false, nullptr, nullptr, &value, false});
    return *this;
}

namespace {

// Takes the value of `arg` when it is "--<name>=<value>"; false, leaving `value`, when not.
bool take_option(const std::string& arg, const char* name, std::string& value)
{
    // The "=" is part of the prefix, so neither "--text" alone nor "--textual=a" matches the name
    // "text".
    std::string prefix = std::string("--") + name + "=";
    if (arg.compare(0, prefix.size(), prefix) != 0)
        return false;
    value = arg.substr(prefix.size());
    return true;
}

bool to_number(const std::string& text, std::uint64_t& number)
{
    char* end = nullptr;
    // strtoull stops at the first character that it cannot use: "1x" stores 1 and leaves end at
    // the "x", so the result is false. It would accept "-1" and wrap it to a huge number, hence
    // the separate test for a minus.
    number = std::strtoull(text.c_str(), &end, 10);
    return !text.empty() && text[0] != '-' && *end == '\0';
}

// A path that is absolute already stays as given: Wine's programs are found through the names
// that CMake gave them, links included.
void make_absolute(std::string& path)
{
    if (path.empty() || path[0] == '/')
        return;
    // Given null, realpath allocates the result, which is freed here. It fails for a path that
    // does not exist, and such a path stays relative.
    if (char* absolute = realpath(path.c_str(), nullptr)) {
        path = absolute;
        std::free(absolute);
    }
}

}  // namespace

bool Options::take(const std::string& arg)
{
    for (Known& k : known_) {
        std::string value;
        bool named = k.kind == Kind::flag ? arg == std::string("--") + k.name
                                          : take_option(arg, k.name, value);
        if (!named)
            continue;
        k.given = true;
        switch (k.kind) {
        case Kind::flag:
            *k.flag = true;
            return true;
        case Kind::number:
            // A malformed number still counts as taken; read fails later through malformed_.
            malformed_ = malformed_ || !to_number(value, *k.number);
            return true;
        case Kind::path:
            make_absolute(value);
            [[fallthrough]];
        case Kind::text:
            *k.text = value;
            return true;
        }
    }
    return false;
}

std::string Options::usage() const
{
    std::string text = "usage: " + program_;
    for (const Known& k : known_) {
        std::string word = std::string("--") + k.name;
        if (k.kind == Kind::number)
            word += "=N";
        else if (k.kind != Kind::flag)
            word += "=" + std::string(k.kind == Kind::path ? "PATH" : "TEXT");
        text += " " + (k.required ? word : "[" + word + "]");
    }
    return text;
}

bool Options::read(int argc, char** argv, bool others_allowed)
{
    bool good = true;
    // take stands first in the expression, so that the arguments after an unknown one are still
    // stored.
    for (int i = 1; i < argc; ++i)
        good = (take(argv[i]) || others_allowed) && good;
    good = good && !malformed_;
    // Only text and path entries can be required, so k.text is not null where it is dereferenced.
    for (const Known& k : known_)
        good = good && !(k.required && (!k.given || k.text->empty()));
    if (!good)
        std::fprintf(stderr, "%s\n", usage().c_str());
    return good;
}

}  // namespace harness
