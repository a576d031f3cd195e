/*
 * Turns a character set name into a code page number by walking a constant table in order,
 * comparing the caller's spelling with each entry on the fly, so no normalised copy is built and
 * nothing is allocated.
 */
#include "nls/codesets.h"

namespace nls {

// Wine's own list. It names 20424 for IBM424 and 28601 for TIS-620 too, but ships no table for
// either, and then keeps UTF-8.
const Codeset codesets[] = {
    {"ansix341968", 20127},
    {"big5", 950}, {"big5hkscs", 950},
    {"cp1250", 1250}, {"cp1251", 1251}, {"cp1252", 1252}, {"cp1253", 1253}, {"cp1254", 1254},
    {"cp1255", 1255}, {"cp1256", 1256}, {"cp1257", 1257}, {"cp1258", 1258},
    {"cp932", 932}, {"cp936", 936}, {"cp949", 949}, {"cp950", 950},
    {"eucjp", 20932}, {"euckr", 949},
    {"gb18030", 936}, {"gb2312", 936}, {"gbk", 936},
    {"ibm037", 37}, {"ibm1026", 1026}, {"ibm424", utf8_code_page}, {"ibm437", 437},
    {"ibm500", 500}, {"ibm850", 850}, {"ibm852", 852}, {"ibm855", 855}, {"ibm857", 857},
    {"ibm860", 860}, {"ibm861", 861}, {"ibm862", 862}, {"ibm863", 863}, {"ibm864", 864},
    {"ibm865", 865}, {"ibm866", 866}, {"ibm869", 869}, {"ibm874", 874}, {"ibm875", 875},
    {"iso88591", 28591}, {"iso885913", 28603}, {"iso885915", 28605}, {"iso88592", 28592},
    {"iso88593", 28593}, {"iso88594", 28594}, {"iso88595", 28595}, {"iso88596", 28596},
    {"iso88597", 28597}, {"iso88598", 28598}, {"iso88599", 28599},
    {"koi8r", 20866}, {"koi8u", 21866},
    {"sjis", 932},
    {"tis620", utf8_code_page},
    {"utf8", utf8_code_page},
};

// Counted here because the header declares the array without a bound, so sizeof works only where
// the initialiser is seen.
const std::size_t codeset_count = sizeof codesets / sizeof codesets[0];

namespace {

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Only `name` is normalised; `normalised` must already be lower-case letters and digits, or it can
// never match.
bool same_codeset(std::string_view name, std::string_view normalised)
{
    std::size_t next = 0;
    for (char c : name) {
        bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric)
            continue;
        // The end test comes first, as it guards the index: "ISO-8859-15" against "iso88591" stops
        // at the last 5, with next at 8.
        if (next == normalised.size() || ascii_lower(c) != normalised[next])
            return false;
        ++next;
    }
    // Rejects a mere prefix: "ISO-8859-1" uses up 8 of the 9 characters of "iso885915".
    return next == normalised.size();
}

}  // namespace

CodePage code_page_of_codeset(std::string_view name)
{
    for (const Codeset& codeset : codesets) {
        // The entry becomes a string_view by its terminating zero, so a name may have at most 11
        // characters, as "ansix341968" has.
        if (same_codeset(name, codeset.normalised))
            return codeset.code_page;
    }
    // An empty name, or one of punctuation alone, ends here too, since no entry is empty.
    return utf8_code_page;
}

}  // namespace nls
