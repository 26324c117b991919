/*
 * Runs the download for one producer from the command line and turns its outcome into an exit
 * status; a request for the whole list is passed on to batchCommand. The credentials come either
 * from an entry of the producer list or from the arguments and readPassword. They then go with the
 * dates, switches and planned outputs into one request for runs::runProducer. The view is created
 * before the credentials are looked up, so messages from that step are kept and handed to the run.
 */
#include "app/cli/DownloadCommand.h"

#include <cstdio>
#include <exception>

#include "app/cli/BatchCommand.h"
#include "app/cli/ConsoleView.h"
#include "app/cli/DownloadArgs.h"
#include "app/cli/PostDownloadActions.h"
#include "app/download/LoginSettings.h"
#include "app/runs/ProducerRun.h"
#include "app/session/HerdSession.h"
#include "dialogs/core/KntrhCli.h"
#include "dialogs/core/KntrhList.h"
#include "framework/core/AppPaths.h"

namespace kv::cli {
namespace {

const char* const ErrorTitle = "Błąd...";

int wrongArguments(const std::string& error) {
    std::fprintf(stderr, "%s: %s\n\n%s", ErrorTitle, error.c_str(), downloadUsage().c_str());
    return ExitWrongArgs;
}

}  // namespace

int downloadCommand(const std::vector<std::string>& arguments) {
    std::string error;
    const auto args = parseDownloadArgs(arguments, error);
    if (!args) return wrongArguments(error);
    if (args->help) {
        std::fputs(downloadUsage().c_str(), stdout);
        return ExitOk;
    }
    // The batch leaves before the paths, the view and the single login below are set up here.
    if (args->allFromList) return batchCommand(*args);
    GetPaths(CurrentExecutablePath());
    RequireDataFolder();

    ConsoleView view;
    std::string login = args->login, producer = args->producer, name = args->name;
    std::optional<std::string> password;
    core::KntrhMaksima maksima;
    if (args->fromList) {
        try {
            const auto entry =
                dialogs::kntrhCredentials(dialogs::KntrhList::fromSettings(), *args->fromList, view);
            // The arguments were well formed, so a missing entry gives exit status 1 and no usage
            // text.
            if (!entry) {
                view.message(ErrorTitle, dialogs::kntrhNotFoundText(*args->fromList), MessageIcon::Error);
                return ExitEndedEarly;
            }
            login = entry->login;
            password = entry->password;
            producer = entry->producent;
            // A name given with --name wins over the one in the entry.
            if (name.empty()) name = entry->nazwa;
            maksima = entry->maksima;
        } catch (const std::exception& e) {
            view.message(ErrorTitle, e.what(), MessageIcon::Error);
            return ExitEndedEarly;
        }
    } else {
        password = readPassword(args->password, error);
        // Without --from-list `maksima` keeps its default value, as there is no entry to take it
        // from.
        if (!password) return wrongArguments(error);
    }

    try {
        // The producer list's messages are the result's too. The view outlives the session bound
        // to it.
        runs::RecordingView recorded(view, view.messages());
        session::HerdSession session;
        // The lambda refers to the view, which is declared outside this block and so outlives the
        // session.
        session.registry().setRetryNotice([&view](const std::string& text) { view.status(text); });
        runs::ProducerRequest request;
        download::DownloadInput& input = request.input;
        input.login = login;
        input.password = *password;
        input.producer = producer;
        input.name = name;
        input.stateDate = args->stateDate;
        input.welfareDate = args->welfareDate;
        input.switches = args->switches;
        input.today = Today();
        input.maksima = maksima;
        request.testAccount = download::readTestAccount();
        request.outputs = outputPlan(*args);
        // The run's result is reduced to two statuses: 0 when it is ok, otherwise 1.
        return runs::runProducer(session, request, recorded).ok() ? ExitOk : ExitEndedEarly;
    } catch (const std::exception& e) {
        view.message(ErrorTitle, e.what(), MessageIcon::Error);
        return ExitEndedEarly;
    }
}

}  // namespace kv::cli
