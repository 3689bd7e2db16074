// Running the pipeline of systems and reporting their failures.
#include "ecs/systems.hpp"

#include <cstdio>
#include <stdexcept>

namespace ecs {

// Drives the systems in row order: Init hands the injector to every system before the first one
// initialises, and Run contains each system's exceptions.
void Systems::Init() {
    for (Row& row : rows_) row.system->Inject(injector_);
    for (Row& row : rows_) row.system->Init();
}

void Systems::Run() {
    for (Row& row : rows_) {
        try {
            row.system->Run();
        } catch (const std::exception& ex) {
            report(*row.system, ex);
        } catch (...) {
            report(*row.system, std::runtime_error("unknown exception"));
        }
        // Outside the try block, so the one-frame components go even when the system ahead of them
        // threw.
        for (auto removal : row.removals) removal(world_);
    }
}

void Systems::report(const System& s, const std::exception& ex) {
    if (onError_)
        onError_(s, ex);
    else
        std::fprintf(stderr, "error: %s: %s\n", s.Name(), ex.what());
}

}  // namespace ecs
