/*
 * Builds a child's environment as a list of name and value pairs, apart from this process's own,
 * and joins each pair only when the list is handed on. ScopedEnvironment instead changes the real
 * environment: it notes a variable's state before touching it, and its destructor writes those
 * states back.
 */
#include "tests/harness/environment.h"

#include <cstdlib>

extern char** environ;

namespace harness {

void set_variable(Variables& vars, const std::string& name, const std::string& value)
{
    // Erasing first leaves one entry per name, and a changed variable moves to the end.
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
        // The first "=" splits, so A=b=c gives A and b=c.
        std::size_t eq = text.find('=');
        if (eq != std::string::npos)
            vars.emplace_back(text.substr(0, eq), text.substr(eq + 1));
    }
    return vars;
}

ScopedEnvironment::~ScopedEnvironment()
{
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
        if (it->second)
            setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            unsetenv(it->first.c_str());
    }
}

bool ScopedEnvironment::set(const std::string& name, const std::string& value)
{
    save(name);
    return setenv(name.c_str(), value.c_str(), 1) == 0;
}

bool ScopedEnvironment::unset(const std::string& name)
{
    save(name);
    return unsetenv(name.c_str()) == 0;
}

void ScopedEnvironment::save(const std::string& name)
{
    // A second save would record this object's own value as the one to restore.
    for (const auto& s : saved_)
        if (s.first == name)
            return;
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

}  // namespace harness
