/*
 * Builds the two-line Polish messages shown for a failed registry call. The status alone picks the
 * first line, while the second collects the host, status, reason and start of the body;
 * registryStatusMessage joins them with a line break. The functions keep no state and work only on
 * their arguments.
 */
#include "registry/RegistryMessages.h"

namespace kv {

namespace {

// A body goes into the one detail line: line breaks become blanks, and a long one is cut.
std::string oneLine(const std::string& text, std::size_t limit) {
    // The limit is in bytes, and a character that straddles it is finished first. With a limit of
    // 500, a two-byte character starting at byte 499 is kept whole, giving 501 bytes before the
    // ellipsis.
    std::string out;
    out.reserve(std::min(text.size(), limit));
    for (char c : text) {
        // Cut between characters, not inside a UTF-8 sequence.
        if (out.size() >= limit && (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
            out += "…";
            break;
        }
        out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    }
    return out;
}

}  // namespace

std::string hostOf(const std::string& url) {
    auto start = url.find("://");
    start = start == std::string::npos ? 0 : start + 3;
    auto end = url.find_first_of("/?", start);
    return url.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

std::string registryStatusText(long status) {
    const std::string code = "(HTTP " + std::to_string(status) + ")";
    if (status >= 500 && status <= 599)
        return "Rejestr IRZplus jest chwilowo niedostępny " + code + ". Spróbuj ponownie później.";
    if (status == 429)
        return "Rejestr IRZplus przyjmuje chwilowo zbyt wiele zapytań " + code +
               ". Spróbuj ponownie za kilka minut.";
    if (status == 401 || status == 403)
        return "Rejestr IRZplus odmówił dostępu " + code +
               ". Sprawdź login, hasło i numer producenta, a potem spróbuj ponownie.";
    if (status == 408) return "Rejestr IRZplus nie doczekał się zapytania " + code + ". Spróbuj ponownie.";
    // Takes the statuses not matched above, such as 400 or 404, where trying again is unlikely to
    // help.
    return "Rejestr IRZplus odrzucił zapytanie " + code +
           ". Jeśli błąd się powtarza, przekaż tę informację do producenta programu.";
}

std::string registryStatusDetail(const std::string& host, long status, const std::string& reason,
                                 const std::string& body) {
    std::string line = "Szczegóły: serwer " + host + ", HTTP " + std::to_string(status);
    if (!reason.empty()) line += " " + reason;
    // Flattening the body keeps the detail on one line, which the two-line message relies on.
    if (!body.empty()) line += ", odpowiedź: " + oneLine(body, 500);
    return line;
}

std::string registryStatusMessage(const std::string& host, long status, const std::string& reason,
                                  const std::string& body) {
    return registryStatusText(status) + "\n" + registryStatusDetail(host, status, reason, body);
}

}  // namespace kv
