// Wine's console as it shows a program's output on the terminal that Wine runs in: the screen
// that it keeps, and the bytes that it writes to the terminal to draw it. Under Wine a program on
// a terminal writes to this console; the POSIX platform stands in for it, so that the terminal
// gets the same bytes from both builds.
#pragma once

#include <cstddef>

#include "platform/platform.h"

namespace platform {

// Where the console's bytes for the terminal go.
using TerminalWriter = void (*)(void* context, const char* bytes, std::size_t length);

// The console that Wine makes for a program started on a terminal: a screen buffer of the
// terminal's size (80 columns and 150 rows where the terminal reports none), its cursor at the
// top left, drawn with cursor movements relative to where the terminal's cursor was.
class WineConsole {
public:
    // `code_page`: the console's own (GetConsoleCP), which the bytes written to it are in;
    // `terminal_code_page`: the one that it draws in (the terminal's character set, as Wine maps it).
    WineConsole(CodePage code_page, CodePage terminal_code_page, unsigned columns, unsigned rows,
                TerminalWriter writer, void* context);

    // One WriteFile of `bytes` to the console: decoded from its code page, laid on the screen
    // (CR, LF, BS and TAB move the cursor; BEL is dropped; a full line wraps; the last line
    // scrolls), and the cells that changed drawn on the terminal, the cursor hidden meanwhile.
    void write_file(const char* bytes, std::size_t length);

private:
    void write_unit(char16_t unit);
    void put_cell(char16_t unit);
    void line_feed();
    void scroll();
    void draw_changes();
    void draw_row(unsigned y);
    void keep_only_cursor_row();
    char16_t cell(unsigned x, unsigned y) const;
    unsigned trailing_blanks(unsigned y) const;
    void move_terminal_cursor(unsigned x, unsigned y);
    void hide_terminal_cursor();
    void show_cursor_at_end();
    void put_terminal(const char* bytes, std::size_t length);
    void put_unit(char16_t unit);

    CodePage code_page_;
    CodePage terminal_code_page_;
    unsigned width_;
    unsigned height_;
    TerminalWriter writer_;
    void* context_;

    unsigned cursor_x_ = 0;
    unsigned cursor_y_ = 0;
    unsigned terminal_x_ = 0;
    unsigned terminal_y_ = 0;
    bool terminal_cursor_visible_ = true;

    // The cells changed since the screen was last drawn: left, top, right, bottom, empty when
    // left > right or top > bottom.
    unsigned changed_left_;
    unsigned changed_top_;
    unsigned changed_right_ = 0;
    unsigned changed_bottom_ = 0;

    // The rows from first_row_ to the cursor's, which are all of the screen that is still to be
    // drawn or may change: a row that the cursor left by a line feed has been drawn and never
    // changes again, one that it left by wrapping is full, rows below the cursor are blank, and
    // a row is written from its left edge on. Row y's cell x is
    // cells_[(y - first_row_) * width_ + x], blank from used_ on. Room for a whole write of
    // tabs, the widest thing a byte can write (eight cells).
    static constexpr std::size_t max_cells = 8 * stdout_buffer_bytes;
    char16_t cells_[max_cells];
    unsigned first_row_ = 0;
    std::size_t used_ = 0;
};

}  // namespace platform
