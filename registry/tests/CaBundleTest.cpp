// Windows: a CA file is handed to Schannel with the system store's roots, so that it adds to the
// store as on Linux instead of replacing it.

#include <gtest/gtest.h>
// curl's header brings winsock2.h, which must come before windows.h.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "registry/RegistryTransport.h"

namespace {

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(CaBundle, TheFileComesFirstAndEveryRootOfTheStoreAfterIt) {
    HCERTSTORE store = CertOpenSystemStoreW(0, L"ROOT");
    ASSERT_NE(store, nullptr);
    std::size_t roots = 0;
    std::string firstRoot;
    for (PCCERT_CONTEXT c = CertEnumCertificatesInStore(store, nullptr); c;
         c = CertEnumCertificatesInStore(store, c)) {
        if (roots++ > 0) continue;
        DWORD size = 0;
        CryptBinaryToStringA(c->pbCertEncoded, c->cbCertEncoded, CRYPT_STRING_BASE64HEADER, nullptr, &size);
        firstRoot.resize(size);
        CryptBinaryToStringA(c->pbCertEncoded, c->cbCertEncoded, CRYPT_STRING_BASE64HEADER, firstRoot.data(),
                             &size);
        firstRoot.resize(size);
    }
    CertCloseStore(store, 0);
    if (roots == 0) GTEST_SKIP() << "the system store has no roots here";

    const auto folder = std::filesystem::temp_directory_path() / "kv-ca-bundle";
    std::filesystem::create_directories(folder);
    const auto file = folder / "ca.pem";
    const auto garbage = folder / "garbage.pem";
    { std::ofstream(file, std::ios::binary) << firstRoot; }
    { std::ofstream(garbage) << "-----BEGIN CERTIFICATE-----\nnie certyfikat\n-----END CERTIFICATE-----\n"; }

    const std::string bundle = kv::registry::caFileWithSystemRoots(file.string());
    EXPECT_EQ(bundle.rfind(firstRoot, 0), 0u);
    EXPECT_EQ(count(bundle, "-----BEGIN CERTIFICATE-----"), roots + 1);
    EXPECT_EQ(count(bundle, "-----END CERTIFICATE-----"), roots + 1);

    // Curl is given these as files, and reports them as on Linux.
    EXPECT_EQ(kv::registry::caFileWithSystemRoots(garbage.string()), "");
    EXPECT_EQ(kv::registry::caFileWithSystemRoots((folder / "brak.pem").string()), "");
    std::filesystem::remove_all(folder);
}

}  // namespace
