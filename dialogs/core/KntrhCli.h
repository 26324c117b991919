#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>

#include "app/core/DeclaredMaxima.h"

namespace kv {
class UserInterface;
}

namespace kv::dialogs {

class KntrhList;

// `KV_DSB producers`: one line per entry, sorted by name, tab-separated, after a heading:
// "ID", "Nazwa", "Login", "Nr producenta". Passwords are never printed.
// A damaged file is reported through `ui` and its whole records are listed. Each name, login
// and producer number goes through `shown` on its way out (a terminal escapes control
// characters there; a file takes them as they are). Returns 0.
using KntrhTextFilter = std::function<std::string(std::string_view)>;
int printProducers(const KntrhList& list, std::ostream& out, UserInterface& ui,
                   const KntrhTextFilter& shown = {});

// What `KV_DSB download --from-list ID` needs of an entry.
struct KntrhCredentials {
    std::string login;
    std::string password;  // unscrambled
    std::string producent;
    std::string nazwa;
    core::KntrhMaksima maksima;
};

// The entry with `id`, its password unscrambled; nullopt when there is none (the caller
// reports "Brak kontrahenta o ID ..." itself, see kntrhNotFoundText).
std::optional<KntrhCredentials> kntrhCredentials(const KntrhList& list, std::int32_t id, UserInterface& ui);

std::string kntrhNotFoundText(std::int32_t id);

// Parses the ID argument of --from-list: a positive decimal integer, nothing else.
std::optional<std::int32_t> parseKntrhId(std::string_view text);

}  // namespace kv::dialogs
