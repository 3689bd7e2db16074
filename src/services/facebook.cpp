#include "services/facebook.hpp"

namespace services {
namespace {
bool g_init = false;
}
void Facebook::Init() { g_init = true; }
bool Facebook::IsInitialized() { return g_init; }
}  // namespace services
