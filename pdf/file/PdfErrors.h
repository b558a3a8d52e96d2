// The engine's exception classes.
#pragma once

#include "platform/sys/SysUtils.h"

namespace qel {

// A bad argument value.
class EPdfInvalidValue : public Exception {
public:
    using Exception::Exception;
};

// A call in the wrong state.
class EPdfInvalidOperation : public Exception {
public:
    using Exception::Exception;
};

}  // namespace qel
