#include "app/runs/ProducerRun.h"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <ostream>

#include "app/runs/KeptRuns.h"
#include "app/session/HerdSession.h"
#include "framework/core/AtomicFile.h"
#include "framework/core/Errors.h"
#include "framework/core/Utf8Path.h"
#include "outputs/report/ReportCommands.h"
#include "outputs/report/ReportDataModule.h"
#include "outputs/report/TemplateInstall.h"
#include "outputs/xls/Exports.h"
#include "registry/RegistryError.h"

namespace kv::runs {
namespace {

const char* const ErrorTitle = "Błąd...";

// What one output needs besides its own line of the plan.
struct Made {
    const core::ResultTables& tables;
    const download::HerdDownload& download;
    const OutputPlan& plan;
    RecordingView& view;
};

bool written(const Made& m, const std::string& path) {
    if (m.plan.written) m.plan.written(path);
    return true;
}

bool writeJson(const Made& m, const std::string& file) {
    // Written as it is made: a large download never has the whole document in memory.
    auto produce = [&m](std::ostream& out) {
        download::writeResultJson(m.tables, m.download, m.view.messages(), [&out](std::string_view piece) {
            out.write(piece.data(), static_cast<std::streamsize>(piece.size()));
        });
    };
    if (file == StandardOutput) {
        std::ostream& out = *m.plan.standardOutput;
        std::fflush(stdout);
        produce(out);
        out.flush();
        if (!out) {
            m.view.message(ErrorTitle, "Nie można zapisać wyniku na standardowe wyjście", MessageIcon::Error);
            return false;
        }
        return true;
    }
    // A full disk or a killed run leaves the previous result whole, never half a document.
    // What is no regular file (a pipe, /dev/stdout) cannot be replaced and is written to.
    std::error_code ec;
    const auto type = std::filesystem::status(pathFromUtf8(file), ec).type();
    const bool replace =
        ec || type == std::filesystem::file_type::not_found || type == std::filesystem::file_type::regular;
    try {
        if (replace) {
            writeFileAtomically(pathFromUtf8(file), produce);
        } else {
            std::ofstream out(pathFromUtf8(file), std::ios::binary);
            produce(out);
            out.close();
            if (!out) throw IoError("Nie można zapisać pliku: " + file, file);
        }
    } catch (const IoError&) {
        m.view.message(ErrorTitle, "Nie można zapisać pliku: " + file, MessageIcon::Error);
        return false;
    }
    return true;
}

xls::ExportOptions exportOptions(const Made& m) {
    xls::ExportOptions options;
    options.folder = m.plan.folder;
    options.filePrefix = m.plan.filePrefix;
    options.producer = m.tables.downloadedProducer();
    options.welfareDate = m.download.welfareDate();
    options.maksima = m.download.maksima();
    return options;
}

bool writtenIfAny(const Made& m, const std::optional<std::string>& path) {
    return path && written(m, *path);
}

bool make(const Made& m, const Output& output) {
    NoQuestions ui(m.view, m.plan.quietExports);
    switch (output.kind) {
        case OutputKind::Json:
            return writeJson(m, output.file);
        case OutputKind::AnimalWorkbook:
            return writtenIfAny(m, xls::exportAnimalWorkbook(m.tables, m.plan.herd, exportOptions(m), ui));
        case OutputKind::GroupWorkbook:
            return writtenIfAny(m, xls::exportGroupWorkbook(m.tables, m.plan.herd, exportOptions(m), ui));
        case OutputKind::Csv: {
            // Without a grid the whole total table is taken, in its order.
            const std::string path =
                xls::exportFilteredCsv(m.tables, xls::allRecordRows(m.tables.mdRZ(0)), exportOptions(m), ui);
            return !path.empty() && written(m, path);
        }
        case OutputKind::AnimalsPdf:
        case OutputKind::GroupsPdf: {
            // The bundled templates, where the installation has none of its own yet.
            report::installTemplates();
            auto& dm = report::dmupfwDataBase_FR3();
            const int pages = output.kind == OutputKind::GroupsPdf
                                  ? report::printGroupsPdf(dm, m.tables, m.plan.herd, output.file, m.view,
                                                           m.download.maksima())
                                  : report::printAnimalsPdf(dm, m.tables, m.plan.herd, output.file, m.view);
            return pages > 0 && written(m, output.file);
        }
    }
    return false;
}

}  // namespace

download::DownloadOutcome download(session::HerdSession& session, const download::DownloadInput& input) {
    return session.download().run(input);
}

ProducerResult runProducer(session::HerdSession& session, const ProducerRequest& request,
                           RecordingView& view) {
    ProducerResult result;
    session.bind(view, request.testAccount);
    download::HerdDownload& d = session.download();
    std::optional<download::DownloadOutcome> outcome;
    try {
        outcome = d.run(request.input);
        result.reached = outcome == download::DownloadOutcome::Completed;
        result.allRead = result.reached && d.unreadCount() == 0;
    } catch (const registry::RegistryCancelled& e) {
        // The user's own "Przerwij": no error report; the tables keep what was read.
        result.cancelled = true;
        result.cancelText = e.what();
    } catch (const std::exception& e) {
        // What the windows show in the exception dialog; the tables stay as far as the download
        // got, so the outputs are still made of them.
        view.message(ErrorTitle, e.what(), MessageIcon::Error);
        result.raised = true;
    }

    const OutputPlan& plan = request.outputs;
    const bool anyRows = session.tables().mdRZ00().recordCount() > 0;
    // Kept before the outputs, so that the kept messages are those the JSON result lists.
    result.kept = keepDownload(session, view.messages(), outcome, view);
    if (plan.onlyWhatWasRead && !result.reached && !anyRows) return result;
    const Made m{session.tables(), d, plan, view};
    for (const Output& output : plan.outputs) {
        if (plan.onlyWhatWasRead && output.kind != OutputKind::Json && !anyRows) continue;
        bool done = false;
        try {
            done = make(m, output);
        } catch (const std::exception& e) {
            view.message(ErrorTitle, e.what(), MessageIcon::Error);
        }
        if (!done) result.outputsMade = false;
    }
    return result;
}

}  // namespace kv::runs
