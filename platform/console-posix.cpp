// Wine's console (its conhost, for a terminal), step by step as it handles a write: the screen
// buffer that it keeps, and the bytes that it writes to bring the terminal up to date.
#include "platform/console-posix.h"

#include <cstdio>
#include <cstring>

#include "nls/conversion.h"

namespace platform {

namespace {

// What Wine's console takes where the terminal reports no size.
constexpr unsigned default_columns = 80;
constexpr unsigned default_rows = 150;

constexpr unsigned tab_width = 8;
// Fewer blanks than this at the end of a row are drawn; from this many on, the row is erased
// from there to its end instead.
constexpr unsigned least_erased_blanks = 4;

constexpr char hide_cursor[] = "\x1b[?25l";
constexpr char show_cursor[] = "\x1b[?25h";
constexpr char erase_to_end_of_line[] = "\x1b[K";

}  // namespace

WineConsole::WineConsole(CodePage code_page, CodePage terminal_code_page, unsigned columns,
                         unsigned rows, TerminalWriter writer, void* context)
    : code_page_(code_page),
      terminal_code_page_(terminal_code_page),
      width_(columns != 0 ? columns : default_columns),
      height_(rows != 0 ? rows : default_rows),
      writer_(writer),
      context_(context),
      changed_left_(width_),
      changed_top_(height_)
{
}

void WineConsole::write_file(const char* bytes, std::size_t length)
{
    while (length != 0) {
        nls::Decoded decoded = nls::decode(code_page_, bytes, length);
        // A code page that the console cannot read leaves nothing to show.
        if (decoded.bytes == 0)
            return;
        for (std::size_t i = 0; i < decoded.units; ++i)
            write_unit(decoded.unit[i]);
        bytes += decoded.bytes;
        length -= decoded.bytes;
    }
    // A full last line takes the cursor to the start of the next.
    if (cursor_x_ == width_) {
        cursor_x_ = 0;
        if (++cursor_y_ == height_)
            scroll();
    }
    draw_changes();
    keep_only_cursor_row();
    show_cursor_at_end();
}

void WineConsole::write_unit(char16_t unit)
{
    switch (unit) {
    case u'\b':
        if (cursor_x_ >= width_)
            cursor_x_ = width_ - 1;
        if (cursor_x_ != 0)
            --cursor_x_;
        return;
    case u'\t': {
        unsigned room = width_ - cursor_x_;
        unsigned count = room < tab_width - cursor_x_ % tab_width ? room : tab_width - cursor_x_ % tab_width;
        if (count == 0)
            count = tab_width;
        while (count-- != 0)
            put_cell(u' ');
        return;
    }
    case u'\n':
        line_feed();
        return;
    case u'\a':
        return;
    case u'\r':
        cursor_x_ = 0;
        return;
    default:
        put_cell(unit);
    }
}

void WineConsole::put_cell(char16_t unit)
{
    if (cursor_x_ == width_) {
        cursor_x_ = 0;
        ++cursor_y_;
    }
    if (cursor_y_ == height_)
        scroll();
    std::size_t index = std::size_t{cursor_y_ - first_row_} * width_ + cursor_x_;
    // Beyond what one write can fill, a cell is not kept: the tool writes far less.
    if (index < max_cells) {
        cells_[index] = unit;
        if (index >= used_)
            used_ = index + 1;
    }
    if (cursor_x_ < changed_left_)
        changed_left_ = cursor_x_;
    if (cursor_y_ < changed_top_)
        changed_top_ = cursor_y_;
    if (cursor_x_ > changed_right_)
        changed_right_ = cursor_x_;
    if (cursor_y_ > changed_bottom_)
        changed_bottom_ = cursor_y_;
    ++cursor_x_;
}

void WineConsole::line_feed()
{
    cursor_x_ = 0;
    if (++cursor_y_ == height_) {
        scroll();
        return;
    }
    draw_changes();
    keep_only_cursor_row();
    move_terminal_cursor(cursor_x_, cursor_y_);
}

// The cursor went below the last row: what changed is drawn, the screen moves up a row, and the
// terminal's cursor goes to the start of the new last row.
void WineConsole::scroll()
{
    cursor_y_ = height_ - 1;
    draw_changes();
    first_row_ = cursor_y_;
    used_ = 0;
    --terminal_y_;
    if (terminal_y_ != height_ - 2)
        move_terminal_cursor(0, height_ - 2);
    move_terminal_cursor(0, height_ - 1);
}

void WineConsole::draw_changes()
{
    if (changed_top_ > changed_bottom_ || changed_right_ < changed_left_)
        return;
    hide_terminal_cursor();
    for (unsigned y = changed_top_; y <= changed_bottom_; ++y)
        draw_row(y);
    changed_left_ = width_;
    changed_top_ = height_;
    changed_right_ = 0;
    changed_bottom_ = 0;
}

void WineConsole::draw_row(unsigned y)
{
    unsigned blanks = trailing_blanks(y);
    if (blanks < least_erased_blanks)
        blanks = 0;
    for (unsigned x = changed_left_; x <= changed_right_; ++x) {
        move_terminal_cursor(x, y);
        if (x + blanks >= width_) {
            put_terminal(erase_to_end_of_line, sizeof erase_to_end_of_line - 1);
            return;
        }
        put_unit(cell(x, y));
        ++terminal_x_;
    }
}

// The rows above the cursor's are drawn, and never change again.
void WineConsole::keep_only_cursor_row()
{
    std::size_t start = std::size_t{cursor_y_ - first_row_} * width_;
    std::size_t kept = used_ > start ? used_ - start : 0;
    std::memmove(cells_, cells_ + start, kept * sizeof cells_[0]);
    first_row_ = cursor_y_;
    used_ = kept;
}

char16_t WineConsole::cell(unsigned x, unsigned y) const
{
    std::size_t index = std::size_t{y - first_row_} * width_ + x;
    return y >= first_row_ && index < used_ ? cells_[index] : u' ';
}

// The blanks at the end of row y, up to its whole width.
unsigned WineConsole::trailing_blanks(unsigned y) const
{
    unsigned x = width_;
    while (x != 0 && cell(x - 1, y) == u' ')
        --x;
    return width_ - x;
}

// As few bytes as take the terminal's cursor there from where the console last left it.
void WineConsole::move_terminal_cursor(unsigned x, unsigned y)
{
    if (terminal_x_ == x && terminal_y_ == y)
        return;
    char sequence[32];
    if (x == 0 && y == terminal_y_ + 1) {
        std::strcpy(sequence, "\r\n");
    } else if (x == 0 && y == terminal_y_) {
        std::strcpy(sequence, "\r");
    } else if (y == terminal_y_) {
        // Past the last column the terminal's cursor may stand anywhere: from the row's start.
        if (terminal_x_ >= width_) {
            put_terminal("\r", 1);
            terminal_x_ = 0;
        }
        if (x + 1 == terminal_x_)
            std::strcpy(sequence, "\b");
        else if (x > terminal_x_)
            std::snprintf(sequence, sizeof sequence, "\x1b[%uC", x - terminal_x_);
        else
            std::snprintf(sequence, sizeof sequence, "\x1b[%uD", terminal_x_ - x);
    } else if (x != 0 || y != 0) {
        hide_terminal_cursor();
        std::snprintf(sequence, sizeof sequence, "\x1b[%u;%uH", y + 1, x + 1);
    } else {
        std::strcpy(sequence, "\x1b[H");
    }
    terminal_x_ = x;
    terminal_y_ = y;
    put_terminal(sequence, std::strlen(sequence));
}

void WineConsole::hide_terminal_cursor()
{
    if (terminal_cursor_visible_) {
        put_terminal(hide_cursor, sizeof hide_cursor - 1);
        terminal_cursor_visible_ = false;
    }
}

// Each write ends with the terminal's cursor where the console's is, and shown.
void WineConsole::show_cursor_at_end()
{
    move_terminal_cursor(cursor_x_ < width_ ? cursor_x_ : width_ - 1, cursor_y_);
    if (!terminal_cursor_visible_) {
        put_terminal(show_cursor, sizeof show_cursor - 1);
        terminal_cursor_visible_ = true;
    }
}

void WineConsole::put_terminal(const char* bytes, std::size_t length)
{
    writer_(context_, bytes, length);
}

// One cell in the terminal's character set, as WideCharToMultiByte with flags 0 gives it: a
// character that the set lacks is its best fit, or its default character.
void WineConsole::put_unit(char16_t unit)
{
    char bytes[max_char_bytes];
    nls::Encoded encoded;
    if (nls::encode(terminal_code_page_, unit, bytes, &encoded))
        put_terminal(bytes, encoded.length);
}

}  // namespace platform
