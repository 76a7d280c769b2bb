#pragma once
// The error of a client exchange that failed on the network (no answer in time, unreachable host, an answer
// that is not what the protocol says).
#include "common/Error.h"

namespace platform::analytics {

class NetworkError : public common::Error {
public:
    using Error::Error;
    const char* Kind() const noexcept override { return "NetworkError"; }
};

}  // namespace platform::analytics
