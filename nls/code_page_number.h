// Windows code page numbers, as every layer names them. Only a header: the Windows build uses it
// too, with none of the tables.
#pragma once

#include <cstdint>

namespace nls {

using CodePage = std::uint32_t;

// UTF-8 (CP_UTF8), which Windows computes rather than looks up in a table.
inline constexpr CodePage utf8_code_page = 65001;

}  // namespace nls
