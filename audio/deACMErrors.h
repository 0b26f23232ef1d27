/*
 * Error classes of the audio subsystem. Each one derives from EACMError and takes its message the
 * way std::runtime_error does, so a single handler for EACMError catches all of them.
 */
#pragma once

// The audio subsystem's error classes.

#include <stdexcept>
#include <string>

class EACMError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class EACMConversionError : public EACMError {
public:
    using EACMError::EACMError;
};

// Base of the device errors, so catching it covers failures of both the input and the output
// device.
class EACMAudioIOError : public EACMError {
public:
    using EACMError::EACMError;
};

class EACMAudioInError : public EACMAudioIOError {
public:
    using EACMAudioIOError::EACMAudioIOError;
};

class EACMAudioOutError : public EACMAudioIOError {
public:
    using EACMAudioIOError::EACMAudioIOError;
};
