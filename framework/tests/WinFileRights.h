/*
 * Reads a file's Windows access list into plain values that a test can compare with the accounts
 * it expects. Both sides give accounts as sorted SID strings, so fileRights().allowed and
 * userAndSystem() can be compared directly.
 */
#pragma once

#ifdef _WIN32
#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <sddl.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace kv::test {

// What a file's access list says, read back from the file.
struct FileRights {
    bool read = false;                 // the list could be read
    bool inheritsRights = true;        // entries from the folder may flow in
    std::vector<std::string> allowed;  // the accounts (SIDs) with any right, sorted
    // Set by an entry that denies access; its account is not recorded.
    bool anyDenied = false;
};

inline std::string sidText(PSID sid) {
    LPSTR text = nullptr;
    if (!ConvertSidToStringSidA(sid, &text)) return {};
    std::string out = text;
    // Windows allocated the text, so it is copied first and then released with LocalFree.
    LocalFree(text);
    return out;
}

inline FileRights fileRights(const std::filesystem::path& file) {
    FileRights rights;
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoW(file.c_str(), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                              &dacl, nullptr, &descriptor) != ERROR_SUCCESS)
        return rights;
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    // A file may have no list at all, which Windows treats as full access for everyone; read stays
    // false then, so this is not mistaken for an empty list.
    rights.read = GetSecurityDescriptorControl(descriptor, &control, &revision) && dacl;
    // The protected mark stops entries of the folder from being inherited.
    rights.inheritsRights = !(control & SE_DACL_PROTECTED);
    for (DWORD i = 0; dacl && i < dacl->AceCount; ++i) {
        ACE_HEADER* ace = nullptr;
        if (!GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
        // The SID is stored inside the entry and begins at SidStart, hence the address of that
        // field. An account with two allowing entries is listed twice.
        if (ace->AceType == ACCESS_ALLOWED_ACE_TYPE)
            rights.allowed.push_back(sidText(&reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart));
        else if (ace->AceType == ACCESS_DENIED_ACE_TYPE)
            rights.anyDenied = true;
    }
    std::sort(rights.allowed.begin(), rights.allowed.end());
    // dacl points into the descriptor, so this one release covers both and has to come after the
    // loop.
    LocalFree(descriptor);
    return rights;
}

// The account of the running process, and the system account.
inline std::vector<std::string> userAndSystem() {
    HANDLE token = nullptr;
    // The fixed SID of the local system account.
    std::vector<std::string> out{"S-1-5-18"};
    if (OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) {
        DWORD size = 0;
        // The first call only asks for the size. The second fills the buffer, which also holds the
        // SID that User.Sid points to, so the text is made while the buffer lives.
        GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::vector<unsigned char> buffer(size);
        if (size && GetTokenInformation(token, TokenUser, buffer.data(), size, &size))
            out.push_back(sidText(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid));
        CloseHandle(token);
    }
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace kv::test
#endif
