// Runs the native envpeek and envpeek.exe under Wine side by side under many locale
// environments and fails on any difference: every name that `locale -a` lists (as LANG), every
// locale name that Wine knows (as LC_ALL, where the C library cannot set it and Wine takes it as
// it stands), names that are not installed or that Wine reads in its own way, and mixes of
// LC_ALL, LC_MESSAGES, LC_CTYPE and LANG. The hive's TEMP holds one letter of each ANSI code
// page, so that the output shows which code page each build chose.
//
//   locale_sweep --native=PATH --exe=PATH --wine=PATH --wineboot=PATH --wineserver=PATH
//                --out=FILE [--jobs=N]
//
// Beside each difference it names the code page each build chose, read off its output by
// matching it against what the same build prints under a locale of each code page: a different
// choice, or a different conversion in the same code page.
//
// Wine takes the user's locale per process, so one Wine server, kept running, serves the whole
// sweep.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "nls/locale_table.h"
#include "tests/harness/environment.h"
#include "tests/harness/files.h"
#include "tests/harness/launch.h"
#include "tests/harness/tool_text.h"
#include "tests/harness/wine_prefix.h"

using namespace harness;

namespace {

constexpr int run_timeout_seconds = 120;
constexpr int boot_timeout_seconds = 300;

struct Options {
    std::string native, exe, wine, wineboot, wineserver, out;
    unsigned jobs = 2;
};
Options options;

// ---------------------------------------------------------------------------------------------
// The environments

std::string describe(const Variables& vars)
{
    std::string text;
    for (const auto& v : vars)
        text += (text.empty() ? "" : " ") + v.first + "=" + v.second;
    return text.empty() ? "(no locale variable)" : text;
}

// What `locale -a` lists; false when it could not list them.
bool installed_locales(std::vector<std::string>& names)
{
    Launch l;
    l.argv = {"locale", "-a"};
    l.env = entries(this_environment());
    l.stdout_kind = Stdout::pipe;
    Outcome listed = launch(l);
    std::size_t from = 0;
    for (std::size_t end; (end = listed.out.find('\n', from)) != std::string::npos; from = end + 1) {
        std::string name = listed.out.substr(from, end - from);
        if (!name.empty() && name.back() == '\r')
            name.pop_back();
        if (!name.empty())
            names.push_back(name);
    }
    if (!ended_well(listed))
        std::fprintf(stderr, "locale_sweep: locale -a: %s\n", describe_end(listed).c_str());
    return ended_well(listed);
}

// The names of every Wine's table: those that one Wine lacks try its way of finding another.
std::vector<std::string> wine_locale_names()
{
    std::vector<std::string> names;
    for (const nls::LocaleTable* table : nls::locale_tables) {
        const char* next = table->names;
        for (std::size_t i = 0; i < table->count; ++i) {
            names.emplace_back(next);
            next += names.back().size() + 1;
        }
    }
    return names;
}

// Names that are not installed, or that Wine reads in a way of its own.
std::vector<std::string> odd_names()
{
    std::vector<std::string> names = {
        // Not installed, or not a locale at all.
        "ja", "ja_JP", "ja_JP.SJIS", "JA_jp.UTF-8", "xx_XX.UTF-8", "japanese", "ja JP", "posix", "c",
        // Empty parts, misplaced separators, an unknown or mis-cased modifier.
        "ja_", "ja_.UTF-8", "_JP", ".UTF-8", "@latin", "ja_JP.UTF-8@foo", "sr_RS@Latin",
        "ja@latin_JP", "ja.UTF-8_JP", "ja_JP.UTF-8@latin@x", "ja_JP_radstr", "de_DE_phoneb",
        "ca@valencia", "C.UTF-8", "C", "POSIX",
        // Beyond ASCII: a Kelvin sign, whose lower case is "k"; an accent; a modifier.
        "\u212Ao_KR", "ko_KR\u00E9", "ja_JP.UTF-8@\u00E9",
        // Modifiers that Wine turns into a script, a language or a variant, and some it ignores.
        "pa_PK@arabic", "ccp_BD@chakma", "chr_US@cherokee", "az_AZ@cyrillic", "sd_IN@devanagari",
        "pa_IN@gurmukhi", "jv_ID@javanese", "uz_UZ@latin", "mn_CN@mongolian", "syr_SY@syriac",
        "tzm_MA@tifinagh", "bo_CN@tibetan", "vai_LR@vai", "ii_CN@yi", "aa_ER@saaho",
        "ca_ES@valencia", "ff_SN@adlam", "de_DE@euro", "tt_RU@iqtelif",
    };
    // Either side of the longest name that Wine takes (84 bytes), with a modifier that the C
    // library ignores where the locale is installed.
    for (std::size_t length : {83, 84, 85, 86}) {
        std::string name = "ja_JP.UTF-8@";
        names.push_back(name + std::string(length - name.size(), 'x'));
    }
    return names;
}

std::vector<Variables> environments(const std::vector<std::string>& installed)
{
    std::vector<Variables> list;
    list.push_back({});
    for (const std::string& name : installed)
        list.push_back({{"LANG", name}});
    for (const std::string& name : wine_locale_names())
        list.push_back({{"LC_ALL", name}});
    for (const std::string& name : odd_names()) {
        list.push_back({{"LANG", name}});
        list.push_back({{"LC_ALL", name}});
        list.push_back({{"LANG", "ko_KR.UTF-8"}, {"LC_MESSAGES", name}});
        list.push_back({{"LANG", name}, {"LC_CTYPE", "ja_JP.UTF-8"}});
    }

    // Mixes: installed, custom, unknown to Wine, not installed, "C" in its forms; "" is unset.
    const std::vector<std::string> values = {"", "C", "C.UTF-8", "ja_JP.UTF-8", "ru_RU.UTF-8",
                                             "sr_RS", "eo", "xx_XX.UTF-8", "ja"};
    for (const std::string& lang : values)
        for (const std::string& ctype : values)
            for (const std::string& messages : values) {
                Variables vars;
                if (!lang.empty())
                    vars.push_back({"LANG", lang});
                if (!ctype.empty())
                    vars.push_back({"LC_CTYPE", ctype});
                if (!messages.empty())
                    vars.push_back({"LC_MESSAGES", messages});
                list.push_back(vars);
            }
    for (const char* all : {"ko_KR.UTF-8", "ja", "sr_RS", "xx_XX.UTF-8", "C", "POSIX", "eo"})
        for (const std::string& lang : values)
            for (const char* ctype : {"", "ja_JP.UTF-8", "xx_XX.UTF-8"}) {
                Variables vars = {{"LC_ALL", all}};
                if (!lang.empty())
                    vars.push_back({"LANG", lang});
                if (*ctype != '\0')
                    vars.push_back({"LC_CTYPE", ctype});
                list.push_back(vars);
            }
    // Another category that cannot be set spoils the whole locale, but not LC_CTYPE.
    for (const char* other : {"LC_NUMERIC", "LC_TIME", "LC_COLLATE", "LC_MONETARY"}) {
        list.push_back({{"LANG", "ja_JP.UTF-8"}, {other, "xx_XX.UTF-8"}});
        list.push_back({{"LANG", "sr_RS"}, {"LC_CTYPE", "ja_JP.UTF-8"}, {other, "xx_XX.UTF-8"}});
        list.push_back({{"LANG", "sr_RS"}, {"LC_CTYPE", "ja_JP.UTF-8"}, {other, "ru_RU.UTF-8"}});
    }
    list.push_back({{"LC_ALL", ""}, {"LANG", "ko_KR.UTF-8"}});
    list.push_back({{"LC_MESSAGES", ""}, {"LANG", "ko_KR.UTF-8"}});

    std::set<Variables> seen;
    std::vector<Variables> unique;
    for (const Variables& vars : list)
        if (seen.insert(vars).second)
            unique.push_back(vars);
    return unique;
}

// One locale per ANSI code page, and one that has none, under which each build's choice is seen.
const std::vector<std::pair<std::string, std::string>> code_page_locales = {
    {"874", "th_TH.UTF-8"},    {"932", "ja_JP.UTF-8"},   {"936", "zh_CN.UTF-8"},
    {"949", "ko_KR.UTF-8"},    {"950", "zh_TW.UTF-8"},   {"1250", "pl_PL.UTF-8"},
    {"1251", "ru_RU.UTF-8"},   {"1252", "en_US.UTF-8"},  {"1253", "el_GR.UTF-8"},
    {"1254", "tr_TR.UTF-8"},   {"1255", "he_IL.UTF-8"},  {"1256", "ar_SA.UTF-8"},
    {"1257", "lt_LT.UTF-8"},   {"1258", "vi_VN.UTF-8"},  {"none", "hi_IN.UTF-8"},
};

// A letter of each ANSI code page (ก あ 丂 가 丟 ő Ж þ λ ğ א ع ą ₫), the euro sign, which "C" lacks,
// then é Ω ł and a snowman.
const char hive[] =
    "WINE REGISTRY Version 2\n"
    "[Environment]\n"
    "\"TEMP\"=\"\\x0e01\\x3042\\x4e02\\xac00\\x4e1f\\x0151\\x0416\\x00fe\\x03bb\\x011f\\x05d0"
    "\\x0639\\x0105\\x20ab\\x20ac\\x00e9\\x03a9\\x0142\\x2603\"\n";

// ---------------------------------------------------------------------------------------------
// Running the builds

struct Run {
    std::string out;
    std::string end;  // how it ended: "exit status 0", ...
};

bool same(const Run& a, const Run& b)
{
    return a.out == b.out && a.end == b.end;
}

class Sweep {
public:
    bool set_up(std::string& error)
    {
        wine_prefix_ = WinePrefix{options.wineboot, options.wineserver, wine_prefix(), home(), dir_.path()};
        if (dir_.path().empty() || mkdir(home().c_str(), 0755) != 0 || mkdir(native_prefix().c_str(), 0755) != 0 ||
            !write_file(native_prefix() + "/system.reg", system_reg(arch_name(wine_prefix_.arch))) ||
            !write_file(native_prefix() + "/user.reg", hive)) {
            error = "cannot make the sweep's directories";
            return false;
        }
        // The server holds the registry while it runs: the hive goes in once the boot has
        // stopped it, and the server that starts next, kept running, loads it.
        Outcome boot = wine_prefix_.boot(boot_timeout_seconds);
        if (!ended_well(boot)) {
            error = "wineboot -i: " + describe_end(boot);
            return false;
        }
        if (!write_file(wine_prefix() + "/user.reg", hive)) {
            error = "cannot install the hive in " + wine_prefix();
            return false;
        }
        Outcome server = wine_prefix_.run_tool({options.wineserver, "-p"}, run_timeout_seconds);
        if (!ended_well(server)) {
            error = "wineserver -p: " + describe_end(server);
            return false;
        }
        return true;
    }

    // The server goes before its prefix does.
    ~Sweep()
    {
        if (!dir_.path().empty())
            wine_prefix_.stop_server(run_timeout_seconds);
    }

    Run native(const Variables& vars, unsigned worker) const
    {
        Variables env = {{"PATH", plain_path}, {"HOME", home()}, {"WINEPREFIX", native_prefix()}};
        env.insert(env.end(), vars.begin(), vars.end());
        return run({options.native}, env, worker);
    }

    Run wine(const Variables& vars, unsigned worker) const
    {
        Variables env = wine_prefix_.env();
        env.insert(env.end(), vars.begin(), vars.end());
        return run({options.wine, options.exe}, env, worker);
    }

private:
    std::string home() const { return dir_.path("home"); }
    std::string native_prefix() const { return dir_.path("native"); }
    std::string wine_prefix() const { return dir_.path("wine"); }

    Run run(const std::vector<std::string>& argv, const Variables& env, unsigned worker) const
    {
        Launch l;
        l.argv = argv;
        l.env = entries(env);
        l.cwd = home();
        std::string tag = dir_.path("worker" + std::to_string(worker));
        l.stdout_path = tag + "-stdout";
        l.stderr_path = tag + "-stderr";
        l.timeout_seconds = run_timeout_seconds;
        Outcome o = launch(l);
        return {o.out, describe_end(o)};
    }

    TempDir dir_{"locale-sweep"};
    WinePrefix wine_prefix_;
};

// ---------------------------------------------------------------------------------------------
// Comparing

struct Result {
    Variables vars;
    Run native, wine;
};

// The code page whose reference output `run` is, or "?" when it is none of them.
std::string code_page_of(const Run& run, const std::vector<Run>& references)
{
    for (std::size_t i = 0; i < references.size(); ++i)
        if (same(run, references[i]))
            return code_page_locales[i].first;
    return "?";
}

// Runs `vars_list` on both builds with `jobs` workers.
std::vector<Result> run_all(const Sweep& sweep, const std::vector<Variables>& vars_list)
{
    std::vector<Result> results(vars_list.size());
    std::atomic<std::size_t> next{0};
    std::vector<std::thread> workers;
    for (unsigned w = 0; w < options.jobs; ++w)
        workers.emplace_back([&, w] {
            for (std::size_t i = next++; i < vars_list.size(); i = next++) {
                results[i].vars = vars_list[i];
                results[i].native = sweep.native(vars_list[i], w);
                results[i].wine = sweep.wine(vars_list[i], w);
            }
        });
    for (std::thread& t : workers)
        t.join();
    return results;
}

bool distinct(const std::vector<Run>& references)
{
    for (std::size_t i = 0; i < references.size(); ++i)
        for (std::size_t j = i + 1; j < references.size(); ++j)
            if (same(references[i], references[j]))
                return false;
    return true;
}

int sweep()
{
    auto start = std::chrono::steady_clock::now();
    Sweep sweep;
    std::string error;
    if (!sweep.set_up(error)) {
        std::fprintf(stderr, "locale_sweep: %s\n", error.c_str());
        return 1;
    }
    std::chrono::duration<double> boot = std::chrono::steady_clock::now() - start;

    std::vector<Variables> reference_vars;
    for (const auto& c : code_page_locales)
        reference_vars.push_back({{"LANG", c.second}});
    std::vector<Result> reference_results = run_all(sweep, reference_vars);
    std::vector<Run> native_refs, wine_refs;
    for (const Result& r : reference_results) {
        native_refs.push_back(r.native);
        wine_refs.push_back(r.wine);
    }
    if (!distinct(native_refs) || !distinct(wine_refs)) {
        std::fprintf(stderr, "locale_sweep: the outputs under the locales of different code pages are "
                             "not all different, so they cannot tell the code pages apart:\n");
        for (const Result& r : reference_results)
            std::fprintf(stderr, "  %s: native %s %s, Wine %s %s\n", describe(r.vars).c_str(),
                         hex_bytes(r.native.out).c_str(), r.native.end.c_str(), hex_bytes(r.wine.out).c_str(),
                         r.wine.end.c_str());
        return 1;
    }

    std::vector<std::string> installed;
    if (!installed_locales(installed))
        return 1;
    std::vector<Variables> vars_list = environments(installed);
    auto sweep_start = std::chrono::steady_clock::now();
    std::vector<Result> results = run_all(sweep, vars_list);
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - sweep_start;

    std::ofstream out(options.out, std::ios::binary);
    out << "# environment | native code page, Wine code page | verdict | native output | Wine output\n";
    std::size_t failed = 0;
    for (const Result& r : results) {
        std::string native_cp = code_page_of(r.native, native_refs);
        std::string wine_cp = code_page_of(r.wine, wine_refs);
        bool fails = !same(r.native, r.wine);
        if (fails)
            ++failed;
        out << describe(r.vars) << " | " << native_cp << ", " << wine_cp << " | "
            << (fails ? "DIFFERENT" : "same") << " | " << hex_bytes(r.native.out) << " " << r.native.end
            << " | " << hex_bytes(r.wine.out) << " " << r.wine.end << "\n";
        if (fails && failed <= 20)
            std::printf("DIFFERENT: %s: native chose code page %s, Wine %s\n", describe(r.vars).c_str(),
                        native_cp.c_str(), wine_cp.c_str());
    }
    out.close();
    std::printf("%zu environments in %.1f s with %u workers (Wine prefix made in %.1f s): %zu differ; "
                "see %s\n",
                results.size(), took.count(), options.jobs, boot.count(), failed, options.out.c_str());
    return failed == 0 && out.good() ? 0 : 1;
}

bool read_options(int argc, char** argv)
{
    std::string jobs;
    const std::pair<const char*, std::string*> known[] = {
        {"native", &options.native}, {"exe", &options.exe},     {"wine", &options.wine},
        {"wineboot", &options.wineboot}, {"wineserver", &options.wineserver}, {"out", &options.out},
        {"jobs", &jobs},
    };
    for (int i = 1; i < argc; ++i) {
        bool taken = false;
        for (const auto& k : known)
            taken = taken || take_option(argv[i], k.first, *k.second);
        if (!taken)
            return false;
    }
    if (!jobs.empty())
        options.jobs = static_cast<unsigned>(std::max(1, std::atoi(jobs.c_str())));
    // The builds run from another directory.
    for (std::string* path : {&options.native, &options.exe}) {
        char* absolute = realpath(path->c_str(), nullptr);
        if (absolute == nullptr)
            return false;
        *path = absolute;
        std::free(absolute);
    }
    return !options.native.empty() && !options.exe.empty() && !options.wine.empty() &&
           !options.wineboot.empty() && !options.wineserver.empty() && !options.out.empty();
}

}  // namespace

int main(int argc, char** argv)
{
    if (!read_options(argc, argv)) {
        std::fprintf(stderr, "usage: locale_sweep --native=PATH --exe=PATH --wine=PATH --wineboot=PATH "
                             "--wineserver=PATH --out=FILE [--jobs=N]\n");
        return 2;
    }
    return sweep();
}
