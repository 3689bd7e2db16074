// Stand-in of the social SDK: initialised once, with no callbacks.
#pragma once

namespace services {

struct Facebook {
    static void Init();
    static bool IsInitialized();
};

}  // namespace services
