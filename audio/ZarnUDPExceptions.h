#pragma once

// Errors of the UDP client/server and its socket handles.

#include <stdexcept>
#include <string>

class EZarnException : public std::runtime_error {
public:
    explicit EZarnException(const std::string& Message);
    // The class name, for the listener thread's record of the error that ended it.
    virtual const char* ClassName() const;
};

class EZarnSocketHandleError : public EZarnException {
public:
    using EZarnException::EZarnException;
    const char* ClassName() const override;
};

class EZarnInvalidSocket : public EZarnSocketHandleError {
public:
    EZarnInvalidSocket();
    const char* ClassName() const override;
};

class EZarnCouldNotBindSocket : public EZarnSocketHandleError {
public:
    EZarnCouldNotBindSocket();
    const char* ClassName() const override;
};

class EZarnPackageSizeTooBig : public EZarnSocketHandleError {
public:
    EZarnPackageSizeTooBig();
    const char* ClassName() const override;
};

class EZarnNotAllBytesSent : public EZarnSocketHandleError {
public:
    EZarnNotAllBytesSent();
    const char* ClassName() const override;
};

class EZarnStackError : public EZarnException {
public:
    using EZarnException::EZarnException;
    const char* ClassName() const override;
};

class EZarnStackSetSizeExceeded : public EZarnStackError {
public:
    EZarnStackSetSizeExceeded();
    const char* ClassName() const override;
};

// A failed socket call; Code is a Windows Sockets error number.
class EZarnSocketError : public EZarnException {
public:
    explicit EZarnSocketError(int Code);
    const char* ClassName() const override;
    int Code() const { return m_code; }

private:
    int m_code;
};
