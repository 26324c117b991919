/*
 * Carries out a change of usage direction for a given list of animals without the window. The
 * animals become marked rows of the session's total table, their present type and direction are
 * read from the registry, and a UsageRun then goes to the session's UsageChange, with callbacks in
 * place of the direction dialog, the printout and the saving of results. Messages gather in the
 * view, and the JSON file copies them from there. The rows must be in the table before the
 * registry is asked, as that step walks the table.
 */
#include "app/runs/ChangeDirectionRun.h"

#include <exception>
#include <memory>
#include <nlohmann/json.hpp>

#include "app/download/ResultJson.h"
#include "app/runs/DocumentsRun.h"
#include "app/runs/RunView.h"
#include "app/session/HerdSession.h"
#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "framework/core/Utf8Path.h"
#include "outputs/report/ReportCommands.h"
#include "outputs/report/ReportDataModule.h"
#include "outputs/report/ReportPrints.h"
#include "outputs/report/TemplateInstall.h"
#include "registry/TdmIRZ_PLUS.h"

namespace kv::runs {
namespace {

const char* const ErrorTitle = "Błąd...";

// The window's grid holds each animal's usage type and direction from the download; the list
// has only the numbers, so the confirmation's old values are read from the registry. An animal
// the registry gives no details for keeps them empty: its submission tells what is wrong.
bool readCurrentUsage(registry::TdmIRZ_PLUS& registry, UserInterface& ui, const download::Credentials& login,
                      core::MemTable& total) {
    ui.status("Pobieranie danych zwierząt");
    // The token comes first because each query below sends it. False is returned only here; the
    // caller turns it into "noToken" and submits nothing.
    if (!IRZPLUS_API_Get_Token(registry, ui, login.login, login.password, registry.token())) return false;
    for (int r = 0; r < total.recordCount(); ++r) {
        total.moveTo(r);
        std::string answer;
        IRZPLUS_API_ZZI_Get_Info(registry, registry.token(), login.producer,
                                 total.asString(core::fld::NumerIdentyfikacyjny), answer);
        if (registry::IsErrorEnvelope(answer)) continue;
        // With exceptions switched off, unreadable text gives a discarded value, which is not an
        // object, so the next line skips that animal and the loop goes on.
        const auto doc = nlohmann::json::parse(answer, nullptr, false);
        if (!doc.is_object() || registry::AnswerKomunikat(doc)) continue;
        registry::TZZIInfoClass animal;
        try {
            animal = registry::TdmIRZ_PLUS::ZZI_Get_InfoClass(doc);
        } catch (const ConversionError&) {
            continue;
        }
        // The answer is fully converted before the row is opened for editing, so a failed
        // conversion leaves the row untouched.
        total.edit();
        total.setString(core::fld::TypUzytkowy, animal.typUzytkowy.opis);
        total.setString(core::fld::KierunekUzytkowania, animal.kierunekUzytkownia.opis);
        total.post();
    }
    return true;
}

const char* outcomeName(usage::UsageOutcome outcome) {
    using usage::UsageOutcome;
    switch (outcome) {
        case UsageOutcome::Completed:
            return "completed";
        case UsageOutcome::NothingMarked:
            return "nothingMarked";
        case UsageOutcome::Cancelled:
            return "cancelled";
        case UsageOutcome::NoDirection:
            return "noDirection";
        case UsageOutcome::NoToken:
            return "noToken";
        case UsageOutcome::NotConfirmed:
            return "notConfirmed";
        case UsageOutcome::Busy:
            return "busy";
    }
    return "";
}

// The outcome is passed as text because a run ended by an exception has a name outside
// UsageOutcome, such as "failed". The messages are those gathered up to this call, so the notice
// of a failed write is not in the file.
bool writeJson(const ChangeDirectionRequest& request, const std::string& outcome,
               const core::MemTable& mdTUKU, RecordingView& view) {
    nlohmann::ordered_json doc;
    doc["producer"] = request.fields.producer;
    doc["direction"] = request.direction;
    doc["outcome"] = outcome;
    doc["mdTUKU"] = download::tableRowsJson(mdTUKU);
    auto& list = doc["messages"] = nlohmann::ordered_json::array();
    for (const auto& m : view.messages()) list.push_back({{"title", m.title}, {"text", m.text}});
    // A file that is there is whole: written beside and renamed over the old one.
    try {
        // Bytes that are not valid UTF-8 are replaced in the output; the strict handler would
        // throw, and only IoError is caught here.
        writeFileAtomically(pathFromUtf8(request.json),
                            doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n");
    } catch (const IoError&) {
        view.message(ErrorTitle, "Nie można zapisać pliku: " + request.json, MessageIcon::Error);
        return false;
    }
    return true;
}

}  // namespace

ChangeDirectionResult changeDirection(session::HerdSession& session, const ChangeDirectionRequest& request,
                                      RecordingView& view) {
    ChangeDirectionResult result;
    // The animals of the list stand for the marked rows of the total grid.
    core::ResultTables& tables = session.tables();
    core::MemTable& total = tables.mdRZ00();
    std::vector<int> rows;
    for (const auto& animal : request.animals) {
        total.append();
        total.setString(core::fld::STADO, animal.stado);
        total.setString(core::fld::NumerIdentyfikacyjny, animal.numer);
        total.setBoolean(core::fld::ZAZNACZONE, true);
        total.post();
        // The record number is taken once the row is posted; these numbers are the selection
        // handed over as gridRows.
        rows.push_back(total.recNo());
    }
    tables.setProducent(request.fields.producer, NoDate, Today(), NoDate, "");
    session.bind(view, request.testAccount);
    usage::UsageChange& change = session.usage();

    report::TdmupfwDataBase_FR3 reports;
    // Stays null when no PDF is asked for; the confirmation callback and the printed check below
    // both depend on that.
    std::unique_ptr<report::PdfFileOutput> pdf;
    if (!request.pdf.empty()) {
        // Fonts and PDF painting need the GUI application object.
        report::ensureGuiApplication();
        try {
            report::installTemplates();
        } catch (const std::exception& e) {
            // The missing template is then reported by the printout itself.
            view.message(ErrorTitle, e.what(), MessageIcon::Error);
        }
        pdf = std::make_unique<report::PdfFileOutput>(request.pdf);
    }

    // The callbacks refer to locals of this function and documentLog is a plain pointer to one, so
    // the run must not be used after this function returns.
    usage::UsageRun run;
    run.gridRows = rows;
    run.fields = request.fields;
    run.testAccount = request.testAccount;
    run.chooseDirection = [&request](std::string& direction) {
        direction = request.direction;
        return usage::DialogResult::Ok;
    };
    if (pdf) run.printConfirmation = report::tukuConfirmation(reports, tables, view, *pdf);
    run.resendAlreadySent = request.resend;
    const std::unique_ptr<ArchiveDocumentLog> documents = ArchiveDocumentLog::fromProgramSettings(view);
    run.documentLog = documents.get();
    // A completed run's results are written before its journal goes.
    bool jsonWritten = false;
    if (!request.json.empty())
        run.saveResults = [&] {
            // This is called while submit() is still running, before result.outcome is set, so the
            // outcome is given here as "completed".
            jsonWritten =
                writeJson(request, outcomeName(usage::UsageOutcome::Completed), change.mdTUKU(), view);
            result.jsonFailed = !jsonWritten;
            return jsonWritten;
        };

    try {
        if (!readCurrentUsage(session.registry(), view,
                              download::Set_Login(run.fields.login, run.fields.password, run.fields.producer,
                                                  run.testAccount),
                              total)) {
            result.outcome = outcomeName(usage::UsageOutcome::NoToken);
            result.endedEarly = true;
        } else {
            const usage::UsageOutcome outcome = change.submit(run);
            result.outcome = outcomeName(outcome);
            // A busy run returns at once, past the JSON write at the end, so a results file
            // already there stays as it was.
            if (outcome == usage::UsageOutcome::Busy) {
                result.busy = true;
                return result;
            }
            if (outcome != usage::UsageOutcome::Completed) result.endedEarly = true;
            // A completed change whose confirmation was not printed keeps the outcome "completed"
            // but still counts as ended early.
            if (pdf && !change.printed()) result.endedEarly = true;
        }
    } catch (const std::exception& e) {
        // What the window shows in the exception dialog; the records so far are still written.
        view.message(ErrorTitle, e.what(), MessageIcon::Error);
        // "submissionFailed" is kept for the submission's own error type; any other standard
        // exception, also one from reading the animals' details, gives "failed".
        result.outcome = dynamic_cast<const usage::UsageSubmissionError*>(&e) ? "submissionFailed" : "failed";
        result.endedEarly = true;
    }
    // Writes the file for runs that never got to saveResults: after "noToken" both flags are still
    // false, so it is written here with that outcome. A write that already failed in the callback
    // is not tried again.
    if (!request.json.empty() && !jsonWritten && !result.jsonFailed &&
        !writeJson(request, result.outcome, change.mdTUKU(), view))
        result.jsonFailed = true;
    return result;
}

}  // namespace kv::runs
