// Base of the class library's exceptions that the records and files throw: each carries a cause
// number and a message that error reports pass on to the host.
#pragma once

#include <cstdint>
#include <exception>
#include <string>

class CException : public std::exception {
  public:
    explicit CException(int32_t cause, std::string message) : m_cause(cause), m_message(std::move(message)) {}

    const std::string& GetErrorMessage() const { return m_message; }
    const char* what() const noexcept override { return m_message.c_str(); }

    int32_t m_cause;

  private:
    std::string m_message;
};
