// The "--name=value" options of the test programs, read one way. Wine's programs come as
// options too (--wine=, --wineboot=, --wineserver=), never from a path of the program's own:
// CMake finds them, in whatever root the suite runs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace harness {

class Options {
public:
    explicit Options(std::string program) : program_(std::move(program)) { }

    // A text option; a required one must be given, and not empty.
    Options& text(const char* name, std::string& value, bool required = true);
    // A path, made absolute, since the programs run tools from directories of their own.
    Options& path(const char* name, std::string& value, bool required = true);
    Options& number(const char* name, std::uint64_t& value);
    // "--name" alone.
    Options& flag(const char* name, bool& value);

    // False, with the usage on standard error, when an argument is unknown (unless others are
    // left for GoogleTest to read), a number is not one, or a required option is missing.
    bool read(int argc, char** argv, bool others_allowed = false);

private:
    enum class Kind { text, path, number, flag };
    struct Known {
        const char* name;
        Kind kind;
        bool required;
        std::string* text;
        std::uint64_t* number;
        bool* flag;
        bool given;
    };

    bool take(const std::string& arg);
    std::string usage() const;

    std::string program_;
    std::vector<Known> known_;
    bool malformed_ = false;
};

}  // namespace harness
