#pragma once

#include <stdexcept>
#include <string>

namespace kv {

// Every failure the system raises is one of these; the windows turn an escaping one into
// the exception dialog, the command line into a message and a non-zero exit status.
class KvError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
    // True for a failure of the world around the program (the registry, the network, a file
    // that cannot be written): the user is told what happened and what to do, and no report of
    // a program fault, with its call stack, is made.
    virtual bool expected() const noexcept { return false; }
};

// A file or folder that could not be read, written, created or removed.
class IoError : public KvError {
  public:
    IoError(const std::string& message, std::string path) : KvError(message), m_path(std::move(path)) {}
    const std::string& path() const { return m_path; }
    bool expected() const noexcept override { return true; }

  private:
    std::string m_path;
};

// A value that does not convert to what its member needs (a date that is not a date, ...).
class ConversionError : public KvError {
  public:
    ConversionError(std::string member, std::string value)
        : KvError("Niepoprawna wartość pola \"" + member + "\": \"" + value + "\""),
          m_member(std::move(member)),
          m_value(std::move(value)) {}
    const std::string& member() const { return m_member; }
    const std::string& value() const { return m_value; }

  private:
    std::string m_member;
    std::string m_value;
};

}  // namespace kv
