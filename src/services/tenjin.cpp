#include "services/tenjin.hpp"

namespace services {
Tenjin& Tenjin::GetInstance() {
    static Tenjin t;
    return t;
}
}  // namespace services
