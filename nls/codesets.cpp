#include "nls/codesets.h"

namespace nls {

const Codeset codesets[] = {
    {"utf8", utf8_code_page},
    {"ansix341968", 20127}, {"ascii", 20127}, {"usascii", 20127},
    {"iso88591", 28591}, {"iso88592", 28592}, {"iso88593", 28593}, {"iso88594", 28594},
    {"iso88595", 28595}, {"iso88596", 28596}, {"iso88597", 28597}, {"iso88598", 28598},
    {"iso88599", 28599}, {"iso885913", 28603}, {"iso885915", 28605},
    {"eucjp", 20932},
    {"shiftjis", 932}, {"sjis", 932}, {"cp932", 932}, {"windows31j", 932},
    {"gbk", 936}, {"gb2312", 936}, {"cp936", 936},
    // Windows' Wansung table is EUC-KR's character set in EUC-KR's bytes; GB18030 has no table
    // in Wine and stays unknown.
    {"euckr", 20949},
    {"uhc", 949}, {"cp949", 949},
    {"big5", 950}, {"big5hkscs", 950}, {"cp950", 950},
    {"koi8r", 20866}, {"koi8u", 21866},
    {"cp866", 866}, {"ibm866", 866},
    {"cp874", 874},
    {"cp1250", 1250}, {"cp1251", 1251}, {"cp1252", 1252}, {"cp1253", 1253}, {"cp1254", 1254},
    {"cp1255", 1255}, {"cp1256", 1256}, {"cp1257", 1257}, {"cp1258", 1258},
};

const std::size_t codeset_count = sizeof codesets / sizeof codesets[0];

namespace {

char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_codeset(std::string_view name, std::string_view normalised)
{
    std::size_t next = 0;
    for (char c : name) {
        bool alphanumeric = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!alphanumeric)
            continue;
        if (next == normalised.size() || ascii_lower(c) != normalised[next])
            return false;
        ++next;
    }
    return next == normalised.size();
}

}  // namespace

CodePage code_page_of_codeset(std::string_view name)
{
    for (const Codeset& codeset : codesets) {
        if (same_codeset(name, codeset.normalised))
            return codeset.code_page;
    }
    return 0;
}

}  // namespace nls
