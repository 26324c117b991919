#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/DeclaredMaxima.h"
#include "app/core/ResultTables.h"
#include "framework/core/DateTime.h"
#include "framework/core/UserInterface.h"

namespace kv::xls {

class XlsSheet;

// What the exports need besides the tables.
struct ExportOptions {
    // Target folder; empty means the export folder Path_EXPORT (workbooks) or csvExportFolder()
    // (the CSV file). A missing trailing "/" is added.
    std::string folder;
    // Put before every file name (a batch of producers names each one's files with its ID).
    std::string filePrefix;
    // The producer number as typed in the main window; only its letters and digits reach the
    // file name (exportFileProducer).
    std::string producer;
    // The welfare date of the last download.
    TDateTime welfareDate = NoDate;
    // The moment of the file name's time stamp; NoDate takes the clock.
    TDateTime now = NoDate;
    // Opens a written workbook when the user answers Yes to "Czy otworzyć stworzony plik?"
    // (the windows use QDesktopServices); empty: nothing is opened.
    std::function<void(const std::string& path)> openFile;
    // The producer's declared maxima: when any is known, the total's group sheet carries the
    // column "Zadekl." beside the rows they limit; without any, the sheets are as they always were.
    core::KntrhMaksima maksima;
};

// The herd choice of the herd-choice dialog: the total and every herd, or the total alone.
inline constexpr std::string_view HerdChoiceAll = "ALL";
inline constexpr std::string_view HerdChoiceTotal = "000";

// True when the last download left no animal in the total table: every export then shows
// "Brak danych do eksportu" (title "Informacja") and writes no file.
bool nothingToExport(const core::ResultTables& tables, UserInterface& ui);

// The toolbar command "Export rozczytanych zwierząt": one sheet "Ogółem" from mdRZ00 (choice
// "ALL" or "000") and one per herd slot in use named with its herd code ("ALL" or that code);
// a slot without a code (after "Czyszczenie danych") gives no sheet.
// Shows "Zapisano do: " and the path, asks whether to open the file, and returns the path.
// Nothing is written, and nullopt returned, when the choice names no herd ("Brak stada o
// kodzie: ") or the workbook cannot be saved ("Nie zapisano pliku: " and the reason).
std::optional<std::string> exportAnimalWorkbook(const core::ResultTables& tables, std::string_view herdChoice,
                                                const ExportOptions& options, UserInterface& ui);

// The toolbar command "Export grup technologicznych": the same over the group tables. Its file
// name has no time stamp, so a later export for the same producer and welfare date replaces it.
std::optional<std::string> exportGroupWorkbook(const core::ResultTables& tables, std::string_view herdChoice,
                                               const ExportOptions& options, UserInterface& ui);

// The total tab's "Export XLS": one sheet "Ogółem" with the rows of mdRZ00 that the total grid
// shows, in the grid's order, group rows already left out (`rows` are record indices of
// mdRZ00; indices outside the table are skipped). Messages and result as above.
std::optional<std::string> exportFilteredWorkbook(const core::ResultTables& tables,
                                                  const std::vector<int>& rows, const ExportOptions& options,
                                                  UserInterface& ui);

// The total tab's "Export CSV" over the same rows: code page 1250, no byte-order mark, CR LF,
// every value quoted and followed by ";". Shows "Zapisano do: " (no question) and returns the
// path. A file that cannot be written raises IoError (an earlier file of the name stays).
// With nothing to export no file is written and the path is empty.
std::string exportFilteredCsv(const core::ResultTables& tables, const std::vector<int>& rows,
                              const ExportOptions& options, UserInterface& ui);

// Every record index of a table in its stored order: what the filtered exports take when no
// grid stands between (the command line).
std::vector<int> allRecordRows(const core::MemTable& table);

// ProgramIni "PATHS" "CSV", else (missing or empty) Path_EXPORT; always ending in "/".
std::string csvExportFolder();

// The letters and digits of a typed producer number, the rest dropped, so that no typed value
// can reach outside the export folder or make an invalid file name.
std::string exportFileProducer(std::string_view typed);

// "yyyy-mm-dd hh_nn_ss": the date and time as shown, with ":" replaced by "_".
std::string exportTimeStamp(TDateTime moment);

// The sheet writers, also used by the benchmark: header row, one row per record in the
// table's order, footer row.
void writeAnimalSheet(XlsSheet& sheet, const core::MemTable& table);
// With maxima known (maximaKnown), a fifth column "Zadekl." holds each limited row's maximum.
void writeGroupSheet(XlsSheet& sheet, const core::MemTable& table, const core::KntrhMaksima& maksima = {});

}  // namespace kv::xls
