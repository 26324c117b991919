/*
 * Turns a failed answer of the registry into the two lines the user sees: the first is chosen from
 * the status alone, the second is put together from host, status, reason and body, and
 * registryStatusMessage joins them. A body is first tested for being an HTML page, of which only
 * the title is used; any other text is cut and flattened to one line. Nothing is kept between
 * calls, each function works on its arguments alone.
 */
#include "registry/RegistryMessages.h"

#include <cctype>

#include "framework/core/Utf8.h"

namespace kv::registry {

namespace {

constexpr std::size_t ShownChars = 500;

// The mark comes on top of the limit, and only when utf8Prefix left something out; a text that
// fits is returned unchanged.
std::string cut(const std::string& text, std::size_t limit) {
    std::string out(utf8Prefix(text, limit));
    if (out.size() < text.size()) out += "…";
    return out;
}

// A body goes into the one detail line: line breaks become blanks, and a long one is cut.
std::string oneLine(const std::string& text, std::size_t limit) {
    std::string out = cut(text, limit);
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    return out;
}

std::string lowered(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

// A gateway's error page: what it says is in its title, the rest is markup.
bool htmlPage(const std::string& body) {
    // Only the first 1024 bytes are lowered and searched, so a huge body costs no more than a
    // small one. The leading "<" asked for below keeps JSON or plain text that merely mentions a
    // tag from passing as a page.
    const std::string head = lowered(trimmed(std::string_view(body).substr(0, 1024)));
    return head.starts_with("<") &&
           (head.find("<html") != std::string::npos || head.find("<!doctype html") != std::string::npos ||
            head.find("<title") != std::string::npos || head.find("<body") != std::string::npos);
}

std::string pageTitle(const std::string& body) {
    // Lowering replaces byte by byte, so positions found in the copy hold in the body, from which
    // the title is taken in its own letter case. For "<TITLE>Bad Gateway</TITLE>" open is 0, start
    // 6 and end 18: 11 characters from position 7.
    const std::string page = lowered(std::string_view(body).substr(0, 64 * 1024));
    const std::size_t open = page.find("<title");
    if (open == std::string::npos) return {};
    const std::size_t start = page.find('>', open);
    if (start == std::string::npos) return {};
    const std::size_t end = page.find("</title", start);
    if (end == std::string::npos) return {};
    return std::string(trimmed(std::string_view(body).substr(start + 1, end - start - 1)));
}

}  // namespace

std::string shownAnswer(const std::string& text) {
    return cut(text, ShownChars);
}

bool pageOrEmpty(const std::string& body) {
    return trimmed(body).empty() || htmlPage(body);
}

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
    return "Rejestr IRZplus odrzucił zapytanie " + code +
           ". Jeśli błąd się powtarza, przekaż tę informację do producenta programu.";
}

std::string registryStatusDetail(const std::string& host, long status, const std::string& reason,
                                 const std::string& body) {
    std::string line = "Szczegóły: serwer " + host + ", HTTP " + std::to_string(status);
    if (!reason.empty()) line += " " + reason;
    // A page without a title adds nothing to the line; its markup must not fall through to the
    // branch for readable bodies.
    if (htmlPage(body)) {
        if (const std::string title = pageTitle(body); !title.empty())
            line += ", strona: " + oneLine(title, 200);
    } else if (!body.empty()) {
        line += ", odpowiedź: " + oneLine(body, ShownChars);
    }
    return line;
}

std::string registryStatusMessage(const std::string& host, long status, const std::string& reason,
                                  const std::string& body) {
    return registryStatusText(status) + "\n" + registryStatusDetail(host, status, reason, body);
}

}  // namespace kv::registry
