// Wide-character text output to standard output, by the rules of the Windows C runtime that the
// tool relies on: every UTF-16 unit converted on its own into the code page of the locale set up
// by _wsetlocale, line feeds written as CR LF, a console re-encoded into its input code page.
// The same rules on every platform; platform/platform.h supplies the primitives under them.
#pragma once

namespace wide {

// Only the user's default locale (the empty name) is offered. As the runtime does, it leaves the
// "C" locale in force when that locale's ANSI code page is missing or one the runtime refuses;
// but that is found out only when it can change what is written (a unit outside ASCII, or any
// unit to a console), and so nothing is returned.
void _wsetlocale(int category, const char16_t* locale);

// Literal text and %s (a wide string); any other directive is written as it stands. An
// unconvertible unit is written as "?". Returns the number of bytes written.
int wprintf(const char16_t* format, ...);

// The text and a line end; output stops at the first unconvertible unit, line end included.
// Returns 0.
int _putws(const char16_t* text);

}  // namespace wide
