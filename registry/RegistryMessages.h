#pragma once

#include <string>

namespace kv::registry {

// What the user is told when the registry or the way to it fails: a first line in Polish that
// says what happened and what to do, and a second line with the technical detail (the status
// line of the answer, curl's text), for support.

// "host:port" of a URL, as the messages name the server.
std::string hostOf(const std::string& url);

// The first line for an HTTP error status of the registry, e.g. "Rejestr IRZplus jest chwilowo
// niedostępny (HTTP 503). Spróbuj ponownie później."
std::string registryStatusText(long status);

// The second line for an answer: "Szczegóły: serwer HOST, HTTP 503 Service Unavailable" and, when
// the answer has a body, its beginning on the same line (of an HTML page only its title).
std::string registryStatusDetail(const std::string& host, long status, const std::string& reason,
                                 const std::string& body = {});

// An answer's text as a message shows it: cut after 500 characters (between UTF-8 sequences,
// "…" marking the cut), so that a gateway's megabytes never reach a message or a log.
std::string shownAnswer(const std::string& text);

// Whether an error answer's body says nothing a user could read: empty, or an HTML page (a
// gateway's own).
bool pageOrEmpty(const std::string& body);

// Both lines joined.
std::string registryStatusMessage(const std::string& host, long status, const std::string& reason,
                                  const std::string& body = {});

}  // namespace kv::registry
