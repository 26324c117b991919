#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "framework/core/DateTime.h"

namespace kv {

// Upper case for comparing names without regard to case: ASCII letters and the nine Polish
// lower-case letters (ą ć ę ł ń ó ś ź ż); every other character is left as it is.
std::string MyUpperCase(std::string_view utf8);
// The same on code page 1250 bytes (0xB9 -> 0xA5, 0xE6 -> 0xC6, ...).
std::string MyUpperCaseCp1250(std::string_view cp1250);

// The date part of a moment (midnight of its day); NoDate stays NoDate.
TDateTime Get_Only_Date(TDateTime moment);

// Fills `text` to a width. prefixCount copies of fillChar go in front; width -1 (or a target
// width of more than 250, or mode -1) stops there. Otherwise the text is padded to width +
// prefixCount: mode 0 on the right, 2 on the left, 6 on both sides (an odd surplus to the left),
// any other mode not at all; with `cut` a longer text keeps only its first target-width
// characters. Widths count characters, not bytes.
std::string AlignStr(std::string_view text, int mode, int width, int prefixCount, bool cut, char fillChar);

// The integer written in `text`, with ordinary and no-break spaces ignored; "$" or "0x" mark
// hexadecimal. Anything that is no integer gives 0.
int MyStrToInt(std::string_view text);

// The nested hourglass cursor: the hook is called with true on the first show and with false
// when the last show is matched by a hide. A hide without a show is ignored.
void MyShowHourglassCursor();
void MyHideHourglassCursor();
int HourglassCursorDepth();
void SetHourglassCursorHook(std::function<void(bool busy)> hook);

// Shows the hourglass for the life of the object.
class HourglassCursor {
  public:
    HourglassCursor() { MyShowHourglassCursor(); }
    ~HourglassCursor() { MyHideHourglassCursor(); }
    HourglassCursor(const HourglassCursor&) = delete;
    HourglassCursor& operator=(const HourglassCursor&) = delete;
};

}  // namespace kv
