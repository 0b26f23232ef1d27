/*
 * Defines the messages and class names of the UDP errors. Each override returns its own class
 * name, which the listener records as the error class when an exception ends its thread.
 */
#include "ZarnUDPExceptions.h"

#include "platform/udpsocket.h"

EZarnException::EZarnException(const std::string& Message)
    : std::runtime_error(Message)
{
}

const char* EZarnException::ClassName() const
{
    return "EZarnException";
}

const char* EZarnSocketHandleError::ClassName() const
{
    return "EZarnSocketHandleError";
}

EZarnInvalidSocket::EZarnInvalidSocket()
    : EZarnSocketHandleError("Cannot allocate socket.")
{
}

const char* EZarnInvalidSocket::ClassName() const
{
    return "EZarnInvalidSocket";
}

// Bind raises this once every port it tried was reported in use, which matches the message.
EZarnCouldNotBindSocket::EZarnCouldNotBindSocket()
    : EZarnSocketHandleError("Could not bind socket. Address and port are already in use.")
{
}

const char* EZarnCouldNotBindSocket::ClassName() const
{
    return "EZarnCouldNotBindSocket";
}

EZarnPackageSizeTooBig::EZarnPackageSizeTooBig()
    : EZarnSocketHandleError("Package Size Too Big.")
{
}

const char* EZarnPackageSizeTooBig::ClassName() const
{
    return "EZarnPackageSizeTooBig";
}

EZarnNotAllBytesSent::EZarnNotAllBytesSent()
    : EZarnSocketHandleError("Not all bytes sent.")
{
}

const char* EZarnNotAllBytesSent::ClassName() const
{
    return "EZarnNotAllBytesSent";
}

const char* EZarnStackError::ClassName() const
{
    return "EZarnStackError";
}

EZarnStackSetSizeExceeded::EZarnStackSetSizeExceeded()
    : EZarnStackError("Set Size Exceeded.")
{
}

const char* EZarnStackSetSizeExceeded::ClassName() const
{
    return "EZarnStackSetSizeExceeded";
}

// The message joins the code and the layer's description of it. For example, Code 5 gives "Socket
// Error # 5", CR LF, then the text ErrorDescription returns for 5. Code() keeps the number for
// callers that branch on it.
EZarnSocketError::EZarnSocketError(int Code)
    : EZarnException("Socket Error # " + std::to_string(Code) + "\r\n"
        + std::string(udpsocket::ErrorDescription(Code)))
    , m_code(Code)
{
}

const char* EZarnSocketError::ClassName() const
{
    return "EZarnSocketError";
}
