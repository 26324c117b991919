#pragma once

// A lasting history of the documents sent, beside the record of sent documents (which only
// keeps a run from sending twice and forgets after 90 days). The usage change writes every
// send into it; the runs give it one over the archive, so this library needs no database.

#include <string>

namespace kv::usage {

// One send of one animal as far as it is known. A send is told apart by producer, animal,
// new direction and sentAt; an empty field leaves what was kept of it before.
struct LoggedDocument {
    std::string producer;
    std::string animal;                      // NumerIdentyfikacyjny
    std::string herd;                        // STADO
    std::string oldType, newType;            // TU_OLD, TU_NEW
    std::string oldDirection, newDirection;  // KU_OLD, KU_NEW
    std::string number;                      // NumerDokumentu
    std::string sentAt;                      // "yyyy-mm-dd hh:nn:ss", local time
    std::string outcome;                     // wynik::...
    std::string statusCode;                  // ST_KOD as the registry gave it
    std::string statusText;                  // ST_OPIS
    std::string statusReadAt;                // "yyyy-mm-dd hh:nn:ss"
};

// Failures are thrown (KvError and the like); the usage change tells the user once per run
// and goes on: the history must never stop a run or make it send anything twice.
class DocumentLog {
  public:
    virtual ~DocumentLog() = default;
    // The send with what became of it so far: before its document goes out, after the answer,
    // and when a later look-up settles an unknown outcome.
    virtual void sent(const LoggedDocument& document) = 0;
    // A status read for a send (statusCode, statusText and statusReadAt set).
    virtual void status(const LoggedDocument& document) = 0;
};

}  // namespace kv::usage
