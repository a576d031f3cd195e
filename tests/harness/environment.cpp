#include "tests/harness/environment.h"

extern char** environ;

namespace harness {

void set_variable(Variables& vars, const std::string& name, const std::string& value)
{
    unset_variable(vars, name);
    vars.emplace_back(name, value);
}

void unset_variable(Variables& vars, const std::string& name)
{
    for (auto it = vars.begin(); it != vars.end();)
        it = it->first == name ? vars.erase(it) : it + 1;
}

std::vector<std::string> entries(const Variables& vars)
{
    std::vector<std::string> env;
    for (const auto& v : vars)
        env.push_back(v.first + "=" + v.second);
    return env;
}

Variables this_environment()
{
    Variables vars;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        std::string text = *entry;
        std::size_t eq = text.find('=');
        if (eq != std::string::npos)
            vars.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    }
    return vars;
}

}  // namespace harness
