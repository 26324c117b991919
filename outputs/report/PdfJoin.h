#pragma once

#include <QByteArray>
#include <optional>
#include <vector>

namespace kv::report {

// Joins PDF documents written by Qt's PDF writer for consecutive page ranges of one report into
// one document with the pages in order: every part keeps its own objects (fonts included) under
// new numbers, the first part's information dictionary, catalogue and page tree stay and take
// all the pages. Streams are copied byte for byte, so each page looks exactly as in its part.
// Gives nothing when a part is not laid out as that writer lays it out (objects 1 to 3 the
// information, the catalogue and the page tree, one classic cross-reference table).
std::optional<QByteArray> joinPdfParts(const std::vector<QByteArray>& parts);

}  // namespace kv::report
