// Exception classes of the platform layer and small shared helpers.
#pragma once

#include <stdexcept>
#include <string>

namespace qel {

// Base of every exception the engine raises.
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& msg) : std::runtime_error(msg) {}
};

// A value could not be converted (dates, numbers).
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// An internal consistency check failed.
class EAssertionFailed : public Exception {
public:
    using Exception::Exception;
};

// A stream could not be read, written or opened.
class EStreamError : public Exception {
public:
    using Exception::Exception;
};

// Raises EAssertionFailed with msg unless cond holds.
inline void Assert(bool cond, const char* msg) {
    if (!cond) throw EAssertionFailed(msg);
}

}  // namespace qel

namespace qel {

// Base of the engine's helper objects that are owned through lists.
class TPersistent {
public:
    virtual ~TPersistent() = default;
};

}  // namespace qel
