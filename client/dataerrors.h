#pragma once

// Errors of the table stream reader and of the in-memory tables.

#include <stdexcept>

// A stream that cannot be read as a table: "Invalid property value" for a
// wrong tag, "Stream read error" for a stream that ends too early.
class EReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A table operation that cannot be done, or a field slot that cannot be decoded.
class EDatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
