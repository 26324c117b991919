/*
 * Connects a download's result tables to the report prints and runs those prints for the command
 * line. The two public PDF calls share printPdf, which makes sure of a Qt Gui application, sets up
 * a PDF output, gathers the tables and picks the group report or the read-out. The gathered tables
 * are pointers into the result tables, which must stay alive and in place while a print runs.
 */
#include "outputs/report/ReportCommands.h"

#include <QGuiApplication>

namespace kv::report {

PrintTables printTablesOf(const core::ResultTables& tables) {
    PrintTables p;
    p.mdRZ00 = &tables.mdRZ(0);
    p.mdGT00 = &tables.mdGT(0);
    p.mdProducent = &tables.mdProducent();
    p.mdEmpty = &tables.mdEmpty();
    // Slot 0 is the total taken above, so herds start at 1: with 3 slots in use the list holds
    // slots 1, 2 and 3.
    for (int n = 1; n <= tables.slotsInUse() && n <= core::MaxHerdSlots; ++n)
        p.herds.push_back({tables.slot(n).kod, &tables.mdRZ(n), &tables.mdGT(n)});
    return p;
}

std::function<bool(const core::MemTable& mdTUKU)> tukuConfirmation(TdmupfwDataBase_FR3& dm,
                                                                   const core::ResultTables& tables,
                                                                   UserInterface& ui, ReportOutput& output) {
    // Gathers the tables at each call, so a print sees the slots in use at that moment, not those
    // of when the function was made.
    return [&dm, &tables, &ui, &output](const core::MemTable& mdTUKU) {
        return Raport_TUKU(dm, printTablesOf(tables), mdTUKU, ui, output);
    };
}

void chooseCommandLinePlatform() {
#ifndef _WIN32
    // Has to happen before the application object is made, as Qt picks its platform then. A
    // variable set to nothing counts as not set.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
#endif
}

void ensureGuiApplication() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return;
    if (QCoreApplication::instance())
        throw KvError("Wydruk do PDF wymaga aplikacji graficznej Qt (QGuiApplication)");
    chooseCommandLinePlatform();
    // Qt keeps using argc and argv for the life of the application, so they are static.
    static int argc = 1;
    static char name[] = "KV_DSB";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: destroying it among the static objects at exit would race
    // with whatever else Qt still holds then.
    static QGuiApplication* app = new QGuiApplication(argc, argv);
    (void)app;
}

namespace {
int printPdf(TdmupfwDataBase_FR3& dm, const core::ResultTables& tables, const std::string& choice,
             const std::string& pdfPath, UserInterface& ui, bool groups, const core::KntrhMaksima& maksima) {
    ensureGuiApplication();
    PdfOptions options;
    options.creator = "KV_DSB";
    PdfFileOutput out(pdfPath, options);
    PrintTables p = printTablesOf(tables);
    p.maksima = maksima;
    const bool printed = groups ? printGroups(dm, p, choice, ui, out) : printReadOut(dm, p, choice, ui, out);
    return printed ? out.pages : 0;
}
}  // namespace

int printAnimalsPdf(TdmupfwDataBase_FR3& dm, const core::ResultTables& tables, const std::string& choice,
                    const std::string& pdfPath, UserInterface& ui) {
    return printPdf(dm, tables, choice, pdfPath, ui, false, {});
}

int printGroupsPdf(TdmupfwDataBase_FR3& dm, const core::ResultTables& tables, const std::string& choice,
                   const std::string& pdfPath, UserInterface& ui, const core::KntrhMaksima& maksima) {
    return printPdf(dm, tables, choice, pdfPath, ui, true, maksima);
}

}  // namespace kv::report
