#pragma once

namespace kv::cli {

struct DownloadArgs;

// `KV_DSB download --all-from-list [--ids 1,4,7] --out DIR ...`: every producer of the list in
// turn, each one's files and the summary workbook in DIR, a short table on standard output.
// Exit status 0 when every producer was read and written, 1 otherwise.
int batchCommand(const DownloadArgs& args);

}  // namespace kv::cli
