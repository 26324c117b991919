#pragma once

#include <string>

namespace kv::download {

// Login, password and producer number as the commands use them.
struct Credentials {
    std::string login;
    std::string password;
    std::string producer;
};

// The test account of the maker's staff, used when "ZILK_Login" is on and the login field is
// left empty.
struct TestAccount {
    bool enabled = false;
    Credentials credentials;
};

// COMMON.INI section "PARAM" key "ZILK_Login"; only when it is on, section "ZILK_TEST" with
// "Login", "Password" (scrambled with the installation's key) and "Producent".
TestAccount readTestAccount(const std::string& commonIniPath);
TestAccount readTestAccount();  // from kv::CommonIniPath()

// Copies the three login fields, or the test account when it is enabled and `login` is empty.
Credentials Set_Login(const std::string& login, const std::string& password, const std::string& producer,
                      const TestAccount& testAccount);

}  // namespace kv::download
