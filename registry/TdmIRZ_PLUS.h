#pragma once

// The registry client: the module that keeps the access token and the connection to the
// registry for a whole run, the JSON readers, and the IRZPLUS_API_* calls.
//
// Every call is synchronous. A window that must stay painted sets a call runner: each HTTP
// exchange is then handed to it as a function to execute (for instance on a worker thread
// while the window waits in a local event loop). The function never throws; errors are
// raised again by the calling routine after the runner has returned, on the caller's thread.
// A raised cancel flag stops the exchange in flight with RegistryCancelled.

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/PackedAnswer.h"
#include "registry/RegistryError.h"
#include "registry/RegistryRecords.h"
#include "registry/RegistrySettings.h"

namespace kv {
class UserInterface;
}

namespace kv::registry {

class RegistryConnections;
class RegistryTransport;
struct HttpResponse;

// Runs one HTTP exchange; the default calls the function directly.
using CallRunner = std::function<void(const std::function<void()>&)>;
// Told a text for the user ("Ponawianie połączenia z rejestrem (n)…") each time a call
// reconnects. It runs where the exchange runs, that is inside the call runner (a window's
// worker thread): a window must hand the text over to its own thread.
using RetryNotice = std::function<void(const std::string&)>;

class TdmIRZ_PLUS {
  public:
    // Settings from ProgramIni section "IRZPLUS".
    TdmIRZ_PLUS();
    explicit TdmIRZ_PLUS(RegistrySettings settings);
    ~TdmIRZ_PLUS();
    TdmIRZ_PLUS(const TdmIRZ_PLUS&) = delete;
    TdmIRZ_PLUS& operator=(const TdmIRZ_PLUS&) = delete;

    // The access token: empty at first, replaced by each successful token request, kept by a
    // failed one. Pass it to the token routine as its result and to every other call.
    std::string& token() { return m_token; }
    const std::string& token() const { return m_token; }

    const RegistrySettings& settings() const { return m_settings; }
    // Replaces the settings; the connections of the old ones are closed. No call and no
    // HerdPipeline of this module may be alive meanwhile.
    void setSettings(RegistrySettings settings);

    // The connections the module's calls go over (a batch hands every producer's module those
    // of the run); nullptr: its own. Takes effect at the first call, as setSettings does.
    void setConnections(std::shared_ptr<RegistryConnections> connections);

    void setCallRunner(CallRunner runner);
    // Checked while an exchange runs; nullptr (the default) never cancels. The flag must
    // outlive the calls made while it is set.
    void setCancelFlag(std::atomic<bool>* flag);
    void setRetryNotice(RetryNotice notice);
    // Tells the notice, when one is set, that reconnection `n` (from 1) is under way;
    // `unavailable`: a repeat after the registry answered that it is away for a while.
    void retryNotice(int n, bool unavailable = false) const;

    // Replaces JestPolaczenieZInternetem for the token request (the command line and tests).
    void setConnectivityCheck(std::function<bool()> check);

    // What the token request asks before it sends anything.
    bool connected() const;

    // ApiUrl followed by a path and query.
    std::string apiUrl(std::string_view pathAndQuery) const;

    // ---- Readers. They keep no state; every member is read under HasValue unless noted. ----

    // True when the node exists and holds a string, a number or a Boolean; nullptr is a
    // missing member.
    static bool HasValue(const nlohmann::json* node);
    static bool HasValue(const nlohmann::json& object, std::string_view key);

    static void Get_StadaClasses(const nlohmann::json& element, TStadoList& list);
    static void Get_Stada_DaneBudynku(const nlohmann::json& element, std::vector<TStadoBudynekClass>& list);
    static void Get_Stada_DaneDeklarowanychGatunkow(const nlohmann::json& element,
                                                    std::vector<TStadoDeklarowanyGatunkowClass>& list);
    static void Get_Stada_DaneSystemowUtrzymywaniaZwierzat(
        const nlohmann::json& element, std::vector<TStadoSystemuUtrzymywaniaZwierzatClass>& list);
    static void Get_Stada_DaneZwierzetaWDzialalnosci(const nlohmann::json& element,
                                                     std::vector<TStadoZwierzeciaWDzialalnosciClass>& list);
    static void Get_Stada_DaneOsobyOpiekujacejSieZwierzetami(
        const nlohmann::json& element, std::vector<TStadoOsobaOpiekujacSieZwierzetamiClass>& list);
    static void Get_Stada_DanePrzydzieloneIdentyfikatory(
        const nlohmann::json& element, std::vector<TStadoPrzydzieloneIdentyfikatoryClass>& list);
    static void Get_Stada_Danepastwiska(const nlohmann::json& element,
                                        std::vector<TStadoPastwiskoClass>& list);
    static void Get_Stada_DanePunktuPolozenia(const nlohmann::json& element,
                                              std::vector<TStadoPastwiskoPunktPolozeniaClass>& list);
    static void Get_Stada_StanyDzialalnosciDlaGatunku(
        const nlohmann::json& element, std::vector<TStadoStanDzialalnosciDlaGatunkuClass>& list);
    static void Get_Stada_DaneDzialkiEwidencyjnej(const nlohmann::json& element,
                                                  std::vector<TStadoDzialkaEwidencyjnaClass>& list);

    static TZZIInfoClass ZZI_Get_InfoClass(const nlohmann::json& object);
    static void ZZI_Get_InfoClasses(const nlohmann::json& element, TZZIInfoList& list);
    // "czyMatka" of an animal's details alone, read as ZZI_Get_InfoClass reads it (false when
    // it holds no value; ConversionError for one that is no yes or no).
    static bool ZZI_Get_CzyMatka(const nlohmann::json& object);
    // A parser callback that keeps of an animal's details answer only the members the herd
    // read-out takes from it ("czyMatka", "komunikat"); the rest is checked but not built.
    static bool ZZI_DetailsMembersOnly(int depth, nlohmann::json::parse_event_t event,
                                       nlohmann::json& parsed);
    static void ZZI_Get_Info_SrodkiIdentyfikacji(const nlohmann::json& element,
                                                 std::vector<TZZIInfoSrodekIdentyfikacjiClass>& list);

    static void Get_Bledy(const nlohmann::json& element, TBladList& list);
    static void Get_Dokumenty_InfOgolne(const nlohmann::json& element, TDokumInfOgolneList& list);

    // Used by the calls and the ahead-fetching; not for the windows.
    RegistryTransport& transport();

    // ---- Asking ahead, for a batch: the next producer's first calls beside the current one ----

    // Sends the token request for these credentials now, on a thread of its own over
    // `connections` (nullptr: its own), then, once askHerdsAhead() is called, the herd list of
    // `producer` with that token, then the animal list at the URL `firstList` makes of a
    // successful herd list (none when it gives an empty text). IRZPLUS_API_Get_Token with the
    // same credentials takes the token answer at its turn and tells then what it tells of it;
    // IRZPLUS_API_Get_SiedzibyStad of that producer without filters, and a HerdPipeline's first
    // list of that URL, take successful answers (any other is asked for again then).
    // Reconnections of these requests are told to nobody. Nothing is sent when connected() is
    // false.
    using FirstListUrl = std::function<std::string(const std::string& herdListAnswer)>;
    void askAhead(const std::string& login, const std::string& password, const std::string& producer,
                  FirstListUrl firstList, std::shared_ptr<RegistryConnections> connections);
    void askHerdsAhead();
    // Cancels what was asked ahead and not taken; returns once its thread has ended.
    void dropAhead();
    // For the calls: false when nothing was asked ahead for these credentials. Waits through the
    // call runner; the module's cancel flag ends the wait.
    bool takeTokenAhead(const std::string& login, const std::string& password, HttpResponse& answer);
    std::optional<std::string> takeHerdsAhead(const std::string& url, const std::string& body,
                                              const std::string& token);
    // Waits on the caller's thread (a HerdPipeline calls it inside the call runner).
    std::optional<PackedAnswer> takeListAhead(const std::string& url, const std::string& token);

    // Told (on the calls' thread) once a download has asked for the details of its last herd:
    // from then on it sends nothing but those.
    void setLastDetailsNotice(std::function<void()> notice);
    void lastDetailsAsked() const;

  private:
    RegistrySettings m_settings;
    std::string m_token;
    CallRunner m_runner;
    std::atomic<bool>* m_cancel = nullptr;
    std::function<bool()> m_connectivity;
    RetryNotice m_retryNotice;
    // The transport is made on first use; calls may come from a worker thread.
    std::mutex m_transportMutex;
    std::unique_ptr<RegistryTransport> m_transport;
    std::shared_ptr<RegistryConnections> m_connections;
    struct Ahead;
    std::unique_ptr<Ahead> m_ahead;
    std::function<void()> m_lastDetailsNotice;
};

// Connections for several modules in turn (TdmIRZ_PLUS::setConnections); nullptr when the HTTP
// library cannot make them, and each module then reports that at its first call.
std::shared_ptr<RegistryConnections> makeRunConnections();

// ---- Answer helpers ----

// An answer of IRZPLUS_API_Get and the queries built on it that holds the error envelope.
bool IsErrorEnvelope(const std::string& answer);
// The part a caller shows after "Serwer zgłosił błąd: ": the answer from its fifth character on.
std::string ErrorEnvelopeText(const std::string& answer);
// The registry's refusal: a member "komunikat" present and not null, in its text form.
std::optional<std::string> AnswerKomunikat(const nlohmann::json& answer);

// Parses an answer as json::parse(answer, nullptr, false) does, but hands each element of the
// top-level array member `list` to `read` as soon as it is complete and keeps none of them:
// the document holds that member as an empty array, so a long list never stands as a tree.
// A member of that name that comes again starts over (`restart`), as the tree keeps the last.
// The first exception of `read` goes to `error` and no later element is read.
nlohmann::json ParseAnswerReadingList(const std::string& answer, std::string_view list,
                                      const std::function<void()>& restart,
                                      const std::function<void(const nlohmann::json&)>& read,
                                      std::exception_ptr& error);
// The same over an answer kept packed, inflated as the parser reads it.
nlohmann::json ParseAnswerReadingList(const PackedAnswer& answer, std::string_view list,
                                      const std::function<void()>& restart,
                                      const std::function<void(const nlohmann::json&)>& read,
                                      std::exception_ptr& error);

// The deepest nesting of arrays and objects an answer may have; real answers stay below ten.
constexpr int MaxAnswerDepth = 256;
// Whether the JSON text nests no deeper than `limit`; counted without recursion and without
// parsing, so any text may be checked (what is not JSON is the parser's to refuse).
bool AnswerNestingWithin(std::string_view text, int limit = MaxAnswerDepth);
// A value of an answer as text: a string unchanged, anything else in its JSON form. A value
// nested deeper than MaxAnswerDepth raises ConversionError naming `member`.
std::string AnswerValueText(const nlohmann::json& value, std::string_view member = "komunikat");

// What a bearer token may hold: letters, digits, "-", ".", "_", "~", "+", "/", then "="
// padding, at most MaxBearerTokenLength characters. An empty token passes (nothing to send).
constexpr std::size_t MaxBearerTokenLength = 8192;
bool ValidBearerToken(std::string_view token);

// ---- Platform ----

// True when the system reports a working connection (NetworkManager through Qt's network
// information while a Qt application runs, else a default route); always true when both
// registry hosts of the settings are loopback addresses.
bool JestPolaczenieZInternetem(const RegistrySettings& settings);
bool JestPolaczenieZInternetem();  // with the settings of ProgramIni

// Appends the UTF-8 text to the stream (no byte-order mark); an empty text writes nothing.
void WriteUTF8(std::string& stream, std::string_view text);

// ---- Calls ----

// Asks the identity server for a token (password grant). On success stores it into `token`
// and remembers the credentials for this run, so that a call answered 401 later (the token
// expired) gets a new token once and is repeated. Shows its own error boxes, title "Bład...";
// a cancel (RegistryCancelled) is passed on.
bool IRZPLUS_API_Get_Token(TdmIRZ_PLUS& dm, UserInterface& ui, const std::string& login,
                           const std::string& password, std::string& token);

// Authenticated GET of a complete URL: `result` gets the answer body, or "\tERR\t" followed
// by the body of an answer with an HTTP error status. Other failures raise RegistryError.
void IRZPLUS_API_Get(TdmIRZ_PLUS& dm, const std::string& token, const std::string& url, std::string& result);

// Authenticated JSON POST; every failure, an error status included, raises RegistryError.
std::string IRZPLUS_API_Post(TdmIRZ_PLUS& dm, const std::string& token, const std::string& url,
                             const std::string& json);

// Herds of a producer; the filters after the producer number are left out when empty.
void IRZPLUS_API_Get_SiedzibyStad(TdmIRZ_PLUS& dm, const std::string& token,
                                  const std::string& numerProducenta, const std::string& numerDzialalnosci,
                                  const std::string& typDzialalnosci, const std::string& stanDzialalnosci,
                                  std::string& result);
std::string IRZPLUS_Body_SiedzibyStad(const std::string& numerProducenta,
                                      const std::string& numerDzialalnosci,
                                      const std::string& typDzialalnosci,
                                      const std::string& stanDzialalnosci);

// Animals of a producer or herd on a day (stanDanych NoDate: not given).
void IRZPLUS_API_ZZI_Get_Infos(TdmIRZ_PLUS& dm, const std::string& token, const std::string& numerProducenta,
                               const std::string& numerDzialalnosci,
                               const std::string& numerIdentyfikacyjnyRejestrowanegoZwierzecia,
                               const std::string& gatunek, const std::string& plec,
                               const std::string& kodRasy, const std::string& typUzytkowy,
                               TDateTime stanDanych, std::string& result);
// Path and query of that call.
std::string IRZPLUS_Path_ZZI_Get_Infos(const std::string& numerProducenta,
                                       const std::string& numerDzialalnosci,
                                       const std::string& numerIdentyfikacyjnyRejestrowanegoZwierzecia,
                                       const std::string& gatunek, const std::string& plec,
                                       const std::string& kodRasy, const std::string& typUzytkowy,
                                       TDateTime stanDanych);

// One animal's details.
void IRZPLUS_API_ZZI_Get_Info(TdmIRZ_PLUS& dm, const std::string& token, const std::string& numerProducenta,
                              const std::string& numerIdentyfikacyjnyZwierzecia, std::string& result);
std::string IRZPLUS_Path_ZZI_Get_Info(const std::string& numerProducenta,
                                      const std::string& numerIdentyfikacyjnyZwierzecia);

// The usage type/direction change document ("ZTUKU"). Raises every failure; a time-out or a
// lost connection after the document was sent whole is not repeated and raises
// RegistryMaybeAccepted.
void IRZPLUS_API_ZZI_Set_ZTUKU(TdmIRZ_PLUS& dm, const std::string& token, const std::string& numerProducenta,
                               const std::string& komorkaOrganizacyjna, const std::string& numerDzialalnosci,
                               const std::string& gatunek, const std::string& numerIdentyfikacyjnyZwierzecia,
                               const std::string& typUzytkowy, const std::string& kierunekUzytkowy,
                               TDateTime dataOkreslenia, std::string& result);
std::string IRZPLUS_Body_ZZI_Set_ZTUKU(const std::string& numerProducenta,
                                       const std::string& komorkaOrganizacyjna,
                                       const std::string& numerDzialalnosci, const std::string& gatunek,
                                       const std::string& numerIdentyfikacyjnyZwierzecia,
                                       const std::string& typUzytkowy, const std::string& kierunekUzytkowy,
                                       TDateTime dataOkreslenia);

// Documents of a producer, narrowed by number and acceptance dates (NoDate: not given).
void IRZPLUS_API_Get_Dokumenty(TdmIRZ_PLUS& dm, const std::string& token, const std::string& numerProducenta,
                               const std::string& numerDokumentu, TDateTime dataPrzyjeciaOd,
                               TDateTime dataPrzyjeciaDo, std::string& result);
std::string IRZPLUS_Path_Get_Dokumenty(const std::string& numerProducenta, const std::string& numerDokumentu,
                                       TDateTime dataPrzyjeciaOd, TDateTime dataPrzyjeciaDo);

// ---- Ahead-fetching of animal lists and details ----

// Fetches the animal lists of a producer's herds and the details of their animals over up to
// settings().parallelRequests connections, and hands the answers out strictly in the order
// in which single calls would make them: a herd's list, then the details of the animals the
// caller reads from it, then the next herd's list. Each answer is exactly what
// IRZPLUS_API_ZZI_Get_Infos or IRZPLUS_API_ZZI_Get_Info would leave in its result (body or
// error envelope); a failure one would raise is raised at that request's turn. A token that
// expires meanwhile is renewed once, as for single calls.
//
// The next herd's list is asked for while this herd's last details are still under way, and the
// animals `numbersOf` reads from it are fetched on without a pause. The caller's own reading,
// given to details(), has the last word: where it differs, what was fetched for that herd and
// after it is dropped and asked for again. Dropping the object discards what was fetched ahead.
class HerdPipeline {
  public:
    // The animals whose details follow the answer to list `list`, read as the caller will read
    // them. It runs on a thread of its own while the connections go on, one list at a time; the
    // answer it is given stays as it is until nextList() hands it out.
    using ListNumbers =
        std::function<std::vector<std::string>(std::size_t list, const PackedAnswer& listAnswer)>;

    // `listUrls`: each herd's animal list request, in order (TdmIRZ_PLUS::apiUrl of
    // IRZPLUS_Path_ZZI_Get_Infos).
    HerdPipeline(TdmIRZ_PLUS& dm, std::string token, std::string numerProducenta,
                 std::vector<std::string> listUrls, ListNumbers numbersOf = nullptr);
    ~HerdPipeline();
    HerdPipeline(const HerdPipeline&) = delete;
    HerdPipeline& operator=(const HerdPipeline&) = delete;

    // Makes the connections and checks the address and the token as a single call does first;
    // the first nextList() does it otherwise.
    void open();

    bool hasList() const;
    // The next herd's list answer, kept as it came over the wire (a list is megabytes of JSON);
    // what is left of the herd before's details is dropped.
    PackedAnswer nextList();
    // The animals of the herd just listed whose details the caller takes, in order.
    void details(std::vector<std::string> numeryZwierzat);
    bool hasDetails() const;
    // The answer for the next of those animals; runs through the module's call runner.
    std::string nextDetails();

  private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// The details of one list of animals, on their own (a HerdPipeline without lists).
class AnimalDetailsPrefetcher {
  public:
    AnimalDetailsPrefetcher(TdmIRZ_PLUS& dm, std::string token, std::string numerProducenta,
                            std::vector<std::string> numeryZwierzat);

    bool hasNext() const;
    // The answer for the next animal of the list; runs through the module's call runner.
    std::string next();

  private:
    HerdPipeline m_pipeline;
};

}  // namespace kv::registry
