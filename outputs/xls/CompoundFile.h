#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace kv::xls {

// One stream of a compound document, given as the pieces that make it up, in order.
struct CompoundStream {
    std::u16string name;  // at most 31 characters
    std::vector<std::string_view> parts;
};

// Writes a compound document (the OLE2 container of Excel 97-2003 workbooks, version 3 with
// 512-byte sectors) holding `streams` directly under its root storage. Streams under 4096 bytes
// go to the mini stream. Throws std::invalid_argument for a bad or repeated name; write failures
// show in the state of `out`.
void writeCompoundFile(std::ostream& out, const std::vector<CompoundStream>& streams);

}  // namespace kv::xls
