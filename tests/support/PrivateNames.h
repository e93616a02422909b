// Predictable private names for one scope, so that a test can take a name
// before the code under test draws it: draw k gives the random bytes k, k,
// ..., that is the names ".vf-000000000000.tmp", ".vf-111111111111.tmp", ...
#pragma once

#include <atomic>
#include <cstring>

#include "classlib/TemporaryFiles.h"

namespace vftest {

class PredictablePrivateNames {
public:
    PredictablePrivateNames() {
        draw_ = 0;
        SetPrivateNameSourceForTesting(Source);
    }
    ~PredictablePrivateNames() { SetPrivateNameSourceForTesting(nullptr); }
    PredictablePrivateNames(const PredictablePrivateNames&) = delete;
    PredictablePrivateNames& operator=(const PredictablePrivateNames&) = delete;

    // The next draw is draw 0 again.
    void Restart() { draw_ = 0; }

private:
    static void Source(unsigned char* bytes, size_t count) {
        std::memset(bytes, draw_.fetch_add(1), count);
    }
    static inline std::atomic<int> draw_{0};
};

}  // namespace vftest
