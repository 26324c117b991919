#pragma once

#include <functional>
#include <string>

#include "app/core/DeclaredMaxima.h"
#include "app/core/ResultTables.h"
#include "outputs/report/ReportPrints.h"

namespace kv::report {

// The result tables of a download as the prints read them: the total, the producer, the empty
// table and the herd slots 1 ... in use.
PrintTables printTablesOf(const core::ResultTables& tables);

// The usage change's confirmation (Raport_TUKU) of a run's mdTUKU over `tables` into `output`,
// in the form the usage change takes its print. The arguments must outlive the function.
std::function<bool(const core::MemTable& mdTUKU)> tukuConfirmation(TdmupfwDataBase_FR3& dm,
                                                                   const core::ResultTables& tables,
                                                                   UserInterface& ui, ReportOutput& output);

// The Qt platform of a command-line GUI application object, unless QT_QPA_PLATFORM names one:
// offscreen on Linux, which needs no display; on Windows the native one, which needs none
// either and brings the system's fonts (the offscreen one has none there).
void chooseCommandLinePlatform();

// Fonts and PDF painting need a QGuiApplication. Makes one (on the platform above) when the
// process has no application object yet; throws KvError when a plain QCoreApplication is
// already running. For the command line.
void ensureGuiApplication();

// The command line's prints: the read-out ("Rozczytane zwierzęta.fr3") or group report
// ("Grupy technologiczne.fr3") for the choice ("ALL", "000" or a herd code), written to a PDF
// without a window. Returns the number of pages, or 0 when the template is missing (the
// message went to ui). Template and file errors are raised (TemplateError, IoError).
int printAnimalsPdf(TdmupfwDataBase_FR3& dm, const core::ResultTables& tables, const std::string& choice,
                    const std::string& pdfPath, UserInterface& ui);
// With declared maxima known, the total's groups carry the column "Zadekl.".
int printGroupsPdf(TdmupfwDataBase_FR3& dm, const core::ResultTables& tables, const std::string& choice,
                   const std::string& pdfPath, UserInterface& ui, const core::KntrhMaksima& maksima = {});

}  // namespace kv::report
