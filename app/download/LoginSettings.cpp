/*
 * Settles which credentials a download uses: readTestAccount() loads the optional test account
 * from an INI file, and Set_Login() returns either that account or the typed fields, never a
 * mixture.
 */
#include "app/download/LoginSettings.h"

#include "framework/core/AppPaths.h"
#include "framework/core/Crypt.h"
#include "framework/core/IniFile.h"

namespace kv::download {

TestAccount readTestAccount(const std::string& commonIniPath) {
    TestAccount account;
    IniFile ini(commonIniPath);
    account.enabled = ini.readBool("PARAM", "ZILK_Login", false);
    if (!account.enabled) return account;
    account.credentials.login = ini.readString("ZILK_TEST", "Login");
    const std::string scrambled = ini.readString("ZILK_TEST", "Password");
    // An empty entry skips Crypt() and leaves the password empty.
    if (!scrambled.empty()) account.credentials.password = Crypt(scrambled, 'D', CryptKey());
    account.credentials.producer = ini.readString("ZILK_TEST", "Producent");
    return account;
}

TestAccount readTestAccount() {
    return readTestAccount(CommonIniPath());
}

Credentials Set_Login(const std::string& login, const std::string& password, const std::string& producer,
                      const TestAccount& testAccount) {
    // The empty login alone decides; a typed password or producer is then ignored.
    if (testAccount.enabled && login.empty()) return testAccount.credentials;
    return {login, password, producer};
}

}  // namespace kv::download
