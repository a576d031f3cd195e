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
// sweep, in --jobs lanes (2) that share it, each a copy of this process (harness::run_forked).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "nls/locale_table.h"
#include "tests/harness/environment.h"
#include "tests/harness/files.h"
#include "tests/harness/launch.h"
#include "tests/harness/options.h"
#include "tests/harness/tool_text.h"
#include "tests/harness/wine_leg.h"

using namespace harness;

namespace {

struct RunOptions {
    std::string native, exe, out;
    WineTools wine;
    std::uint64_t jobs = 2;
};
RunOptions options;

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
    for (std::size_t end; (end = listed.out.find('\n', from)) != std::string::npos;
         from = end + 1) {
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
        "ja",
        "ja_JP",
        "ja_JP.SJIS",
        "JA_jp.UTF-8",
        "xx_XX.UTF-8",
        "japanese",
        "ja JP",
        "posix",
        "c",
        // Empty parts, misplaced separators, an unknown or mis-cased modifier.
        "ja_",
        "ja_.UTF-8",
        "_JP",
        ".UTF-8",
        "@latin",
        "ja_JP.UTF-8@foo",
        "sr_RS@Latin",
        "ja@latin_JP",
        "ja.UTF-8_JP",
        "ja_JP.UTF-8@latin@x",
        "ja_JP_radstr",
        "de_DE_phoneb",
        "ca@valencia",
        "C.UTF-8",
        "C",
        "POSIX",
        // Beyond ASCII: a Kelvin sign, whose lower case is "k"; an accent; a modifier.
        "\u212Ao_KR",
        "ko_KR\u00E9",
        "ja_JP.UTF-8@\u00E9",
        // Modifiers that Wine turns into a script, a language or a variant, and some it ignores.
        "pa_PK@arabic",
        "ccp_BD@chakma",
        "chr_US@cherokee",
        "az_AZ@cyrillic",
        "sd_IN@devanagari",
        "pa_IN@gurmukhi",
        "jv_ID@javanese",
        "uz_UZ@latin",
        "mn_CN@mongolian",
        "syr_SY@syriac",
        "tzm_MA@tifinagh",
        "bo_CN@tibetan",
        "vai_LR@vai",
        "ii_CN@yi",
        "aa_ER@saaho",
        "ca_ES@valencia",
        "ff_SN@adlam",
        "de_DE@euro",
        "tt_RU@iqtelif",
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
    const std::vector<std::string> values = {
        "", "C", "C.UTF-8", "ja_JP.UTF-8", "ru_RU.UTF-8", "sr_RS", "eo", "xx_XX.UTF-8", "ja"};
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
    {"874", "th_TH.UTF-8"},  {"932", "ja_JP.UTF-8"},  {"936", "zh_CN.UTF-8"},
    {"949", "ko_KR.UTF-8"},  {"950", "zh_TW.UTF-8"},  {"1250", "pl_PL.UTF-8"},
    {"1251", "ru_RU.UTF-8"}, {"1252", "en_US.UTF-8"}, {"1253", "el_GR.UTF-8"},
    {"1254", "tr_TR.UTF-8"}, {"1255", "he_IL.UTF-8"}, {"1256", "ar_SA.UTF-8"},
    {"1257", "lt_LT.UTF-8"}, {"1258", "vi_VN.UTF-8"}, {"none", "hi_IN.UTF-8"},
};

// A letter of each ANSI code page (ก あ 丂 가 丟 ő Ж þ λ ğ א ع ą ₫), the euro sign, which "C"
// lacks, then é Ω ł and a snowman.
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

bool same(const Run& a, const Run& b) { return a.out == b.out && a.end == b.end; }

class Sweep {
public:
    bool set_up(std::string& error)
    {
        error = wine_.boot();
        if (!error.empty())
            return false;
        if (!wine_.make_native_prefix() || !write_file(wine_.native_prefix() + "/user.reg", hive)) {
            error = "cannot make the native prefix";
            return false;
        }
        // The server holds the registry while it runs: the hive goes in once the boot has
        // stopped it, and the server that starts next, kept running, loads it.
        if (!wine_.install_user_hive(hive)) {
            error = "cannot install the hive in " + wine_.prefix();
            return false;
        }
        Outcome server = wine_.run_tool({options.wine.wineserver, "-p"});
        if (!ended_well(server)) {
            error = "wineserver -p: " + describe_end(server);
            return false;
        }
        return true;
    }

    Run native(const Variables& vars, unsigned worker) const
    {
        Variables env = wine_.native_env();
        env.insert(env.end(), vars.begin(), vars.end());
        return run(wine_.beside({options.native}, env), worker);
    }

    Run wine(const Variables& vars, unsigned worker) const
    {
        Variables env = wine_.env();
        env.insert(env.end(), vars.begin(), vars.end());
        Launch l = wine_.program({options.exe});
        l.env = entries(env);
        return run(l, worker);
    }

    std::string lane_file(std::size_t lane) const
    {
        return wine_.path("lane" + std::to_string(lane) + "-runs");
    }

private:
    Run run(Launch l, unsigned worker) const
    {
        std::string tag = wine_.path("worker" + std::to_string(worker));
        l.stdout_path = tag + "-stdout";
        l.stderr_path = tag + "-stderr";
        Outcome o = launch(l);
        return {o.out, describe_end(o)};
    }

    WinePrefix wine_{options.wine, WineArch::win32, "locale-sweep"};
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

// The runs of a lane as it hands them back: each text as its length, ':' and its bytes.
void put_text(std::string& record, const std::string& text)
{
    record += std::to_string(text.size()) + ":" + text;
}

bool take_text(const std::string& record, std::size_t& at, std::string& text)
{
    std::size_t colon = record.find(':', at);
    if (colon == std::string::npos)
        return false;
    std::size_t length = std::strtoull(record.c_str() + at, nullptr, 10);
    if (length > record.size() - colon - 1)
        return false;
    text = record.substr(colon + 1, length);
    at = colon + 1 + length;
    return true;
}

// Runs `vars_list` on both builds in `jobs` lanes (the environments lane, lane + jobs, ...),
// each a copy of this process that leaves its runs in a file of its own; false, with `error`,
// where a lane did not hand them all back.
bool run_all(const Sweep& sweep, const std::vector<Variables>& vars_list,
             std::vector<Result>& results, std::string& error)
{
    auto lane = [&](std::size_t lane) {
        std::string record;
        for (std::size_t i = lane; i < vars_list.size(); i += options.jobs) {
            Run native = sweep.native(vars_list[i], static_cast<unsigned>(lane));
            Run wine = sweep.wine(vars_list[i], static_cast<unsigned>(lane));
            for (const std::string* text : {&native.out, &native.end, &wine.out, &wine.end})
                put_text(record, *text);
        }
        return write_file(sweep.lane_file(lane), record) ? 0 : 1;
    };
    int verdict = run_forked(options.jobs, lane, 1);
    results.assign(vars_list.size(), Result{});
    for (std::size_t l = 0; verdict == 0 && l < options.jobs; ++l) {
        std::string record;
        std::size_t at = 0;
        bool whole = read_file(sweep.lane_file(l), record);
        for (std::size_t i = l; whole && i < vars_list.size(); i += options.jobs) {
            Result& r = results[i];
            r.vars = vars_list[i];
            for (std::string* text : {&r.native.out, &r.native.end, &r.wine.out, &r.wine.end})
                whole = whole && take_text(record, at, *text);
        }
        if (!whole || at != record.size())
            verdict = 1;
    }
    if (verdict != 0)
        error = "a lane of the sweep did not hand back its runs";
    return verdict == 0;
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
    std::vector<Result> reference_results;
    if (!run_all(sweep, reference_vars, reference_results, error)) {
        std::fprintf(stderr, "locale_sweep: %s\n", error.c_str());
        return 1;
    }
    std::vector<Run> native_refs, wine_refs;
    for (const Result& r : reference_results) {
        native_refs.push_back(r.native);
        wine_refs.push_back(r.wine);
    }
    if (!distinct(native_refs) || !distinct(wine_refs)) {
        std::fprintf(stderr,
                     "locale_sweep: the outputs under the locales of different code pages are "
                     "not all different, so they cannot tell the code pages apart:\n");
        for (const Result& r : reference_results)
            std::fprintf(stderr, "  %s: native %s %s, Wine %s %s\n", describe(r.vars).c_str(),
                         hex_bytes(r.native.out).c_str(), r.native.end.c_str(),
                         hex_bytes(r.wine.out).c_str(), r.wine.end.c_str());
        return 1;
    }

    std::vector<std::string> installed;
    if (!installed_locales(installed))
        return 1;
    std::vector<Variables> vars_list = environments(installed);
    auto sweep_start = std::chrono::steady_clock::now();
    std::vector<Result> results;
    if (!run_all(sweep, vars_list, results, error)) {
        std::fprintf(stderr, "locale_sweep: %s\n", error.c_str());
        return 1;
    }
    std::chrono::duration<double> took = std::chrono::steady_clock::now() - sweep_start;

    std::ofstream out(options.out, std::ios::binary);
    out << "# environment | native code page, Wine code page | verdict | native output | Wine "
           "output\n";
    std::size_t failed = 0;
    for (const Result& r : results) {
        std::string native_cp = code_page_of(r.native, native_refs);
        std::string wine_cp = code_page_of(r.wine, wine_refs);
        bool fails = !same(r.native, r.wine);
        if (fails)
            ++failed;
        out << describe(r.vars) << " | " << native_cp << ", " << wine_cp << " | "
            << (fails ? "DIFFERENT" : "same") << " | " << hex_bytes(r.native.out) << " "
            << r.native.end << " | " << hex_bytes(r.wine.out) << " " << r.wine.end << "\n";
        if (fails && failed <= 20)
            std::printf("DIFFERENT: %s: native chose code page %s, Wine %s\n",
                        describe(r.vars).c_str(), native_cp.c_str(), wine_cp.c_str());
    }
    out.close();
    std::printf("%zu environments in %.1f s in %u lanes (Wine prefix made in %.1f s): %zu differ; "
                "see %s\n",
                results.size(), took.count(), static_cast<unsigned>(options.jobs), boot.count(),
                failed, options.out.c_str());
    return failed == 0 && out.good() ? 0 : 1;
}

bool read_options(int argc, char** argv)
{
    Options known("locale_sweep");
    known.path("native", options.native).path("exe", options.exe).text("out", options.out);
    wine_options(known, options.wine).number("jobs", options.jobs);
    return known.read(argc, argv) && options.jobs > 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (!read_options(argc, argv))
        return 2;
    return sweep();
}
