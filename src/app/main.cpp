/*
 * Hands the command line to run and exits with its result.
 */
#include "app/app.hpp"

int main(int argc, char** argv) {
    return oxbrine::app::run(argc, argv);
}
