// Stand-in of the social SDK: initialised once per game, with no callbacks.
#pragma once

namespace services {

struct Facebook {
    static void Init();
    static bool IsInitialized();
};

}  // namespace services
