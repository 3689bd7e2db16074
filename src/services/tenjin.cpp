/*
 * Returns the Tenjin object kept in the engine context.
 */
#include "services/tenjin.hpp"

#include "engine/core/context.hpp"

namespace services {

Tenjin& Tenjin::GetInstance() { return engine::context().state<Tenjin>(); }

}  // namespace services
