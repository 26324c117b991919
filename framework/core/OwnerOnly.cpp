/*
 * Builds a Windows file whose access list is complete before the file exists. The SIDs of the
 * process user and of the local system account go into an ACL, the ACL into a security descriptor,
 * and the descriptor into CreateFileW. The open handle is then turned into a C runtime descriptor.
 * A failure on the way sets errno and returns -1.
 */
#include "framework/core/OwnerOnly.h"

#include <windows.h>
// After windows.h:
#include <aclapi.h>
#include <fcntl.h>
#include <io.h>

#include <cerrno>
#include <memory>
#include <vector>

namespace kv::platform {

namespace {

struct HandleCloser {
    void operator()(HANDLE h) const { CloseHandle(h); }
};

// The SID of the user the process runs as, in `buffer`.
PSID currentUserSid(std::vector<unsigned char>& buffer) {
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return nullptr;
    const std::unique_ptr<void, HandleCloser> token(raw);
    DWORD size = 0;
    // This first call passes no buffer and only reports the size needed, so the size is checked
    // and not the result.
    GetTokenInformation(raw, TokenUser, nullptr, 0, &size);
    if (size == 0) return nullptr;
    buffer.resize(size);
    if (!GetTokenInformation(raw, TokenUser, buffer.data(), size, &size)) return nullptr;
    // The SID lies inside `buffer`; the caller must keep the vector alive and unresized while
    // using it.
    return reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid;
}

void setErrno(DWORD error) {
    switch (error) {
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            errno = EEXIST;
            break;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_FILE_NOT_FOUND:
            errno = ENOENT;
            break;
        default:
            errno = EACCES;
    }
}

}  // namespace

int createOwnerOnlyFile(const std::filesystem::path& path) {
    std::vector<unsigned char> userBuffer;
    const PSID user = currentUserSid(userBuffer);
    unsigned char systemBuffer[SECURITY_MAX_SID_SIZE];
    DWORD systemSize = sizeof systemBuffer;
    const PSID system = systemBuffer;
    if (!user || !CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &systemSize)) {
        errno = EACCES;
        return -1;
    }
    // Each ACE structure already counts the first DWORD of its SID, so that is taken off before
    // the full SID lengths are added. With SIDs of 28 and 12 bytes: 8 + 2 * (12 - 4) + 28 + 12 =
    // 64.
    const DWORD aclSize = sizeof(ACL) + 2 * (sizeof(ACCESS_ALLOWED_ACE) - sizeof(DWORD)) +
                          GetLengthSid(user) + GetLengthSid(system);
    std::vector<unsigned char> aclBuffer(aclSize);
    const auto acl = reinterpret_cast<PACL>(aclBuffer.data());
    SECURITY_DESCRIPTOR descriptor;
    if (!InitializeAcl(acl, aclSize, ACL_REVISION) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, user) ||
        !AddAccessAllowedAce(acl, ACL_REVISION, FILE_ALL_ACCESS, system) ||
        !InitializeSecurityDescriptor(&descriptor, SECURITY_DESCRIPTOR_REVISION) ||
        !SetSecurityDescriptorDacl(&descriptor, TRUE, acl, FALSE) ||
        !SetSecurityDescriptorControl(&descriptor, SE_DACL_PROTECTED, SE_DACL_PROTECTED)) {
        errno = EACCES;
        return -1;
    }
    SECURITY_ATTRIBUTES attributes{sizeof attributes, &descriptor, FALSE};
    const HANDLE h =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, &attributes, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        setErrno(GetLastError());
        return -1;
    }
    const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(h), _O_WRONLY | _O_BINARY);
    // The descriptor owns the handle only on success. Here it is closed first, since share mode 0
    // would block the delete.
    if (fd < 0) {
        CloseHandle(h);
        DeleteFileW(path.c_str());
        errno = EACCES;
    }
    return fd;
}

}  // namespace kv::platform
