/*
 * Keeps the data directory path in the engine context; dataDirectory() returns a reference to that
 * stored string, so a later setDataDirectory() shows through it.
 */
#include "services/data_directory.hpp"

#include "engine/core/context.hpp"

namespace services {
namespace {
struct DataDirectoryState {
    std::string dir;
};
}  // namespace

void setDataDirectory(const std::string& dir) {
    engine::context().state<DataDirectoryState>().dir = dir;
}
const std::string& dataDirectory() {
    return engine::context().state<DataDirectoryState>().dir;
}

}  // namespace services
