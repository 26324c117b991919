#pragma once

#include <string>
#include <string_view>

namespace kv {

// The form of a Polish noun after the number `n`: `one` for 1, `few` for 2–4, 22–24, 32–34 …
// (not 12–14), `many` for the rest ("1 raz", "2 razy", "5 razy"). In the genitive ("dla",
// "z" before the count) every count but 1 takes the same form: pass it as `few` and `many`
// ("dla 1 zwierzęcia", "dla 2 zwierząt").
inline std::string polishCounted(long long n, std::string_view one, std::string_view few,
                                 std::string_view many) {
    const long long a = n < 0 ? -n : n;
    if (a == 1) return std::string(one);
    const long long units = a % 10;
    const long long tens = a % 100;
    if (units >= 2 && units <= 4 && (tens < 12 || tens > 14)) return std::string(few);
    return std::string(many);
}

}  // namespace kv
