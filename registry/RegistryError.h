#pragma once

#include <string>

#include "framework/core/Errors.h"

namespace kv::registry {

// A registry call that failed: an HTTP error status (status and body of the answer), or a
// transport failure (status 0). The message is written for the user, in Polish.
class RegistryError : public KvError {
  public:
    RegistryError(const std::string& message, long status = 0, std::string body = {})
        : KvError(message), m_status(status), m_body(std::move(body)) {}
    // The HTTP status of the answer; 0 when no answer arrived.
    long status() const { return m_status; }
    const std::string& body() const { return m_body; }
    bool expected() const noexcept override { return true; }

  private:
    long m_status;
    std::string m_body;
};

// The user stopped the call (the cancel flag was raised while it ran).
class RegistryCancelled : public RegistryError {
  public:
    explicit RegistryCancelled(bool documentSent = false)
        : RegistryError("Przerwano przez użytkownika"), m_documentSent(documentSent) {}
    // A document's body had gone out whole when the call was stopped: the registry may hold it.
    bool documentSent() const { return m_documentSent; }

  private:
    bool m_documentSent;
};

// A call that changes nothing was answered with a transient status (a gateway that lost the
// registry or limits the requests) until its time budget was spent: the registry is away, and
// the calls after it would fare no better.
class RegistryUnavailable : public RegistryError {
  public:
    using RegistryError::RegistryError;
};

// A usage-change document whose body reached the registry but whose answer did not: it
// must not be sent again blindly, the registry may have accepted it.
class RegistryMaybeAccepted : public RegistryError {
  public:
    using RegistryError::RegistryError;
};

}  // namespace kv::registry
