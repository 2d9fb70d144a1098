// Builds the shipped message definitions: make_definitions SOURCE_FOLDER DATA_ROOT

#include "common/startup/register_common.h"
#include "definitions/compiler.h"
#include "edi/register_edi.h"

#include <iostream>

// Sets up the services before compiling the source folder, and tells the calling build the outcome
// by exit status: 2 for wrong usage, 1 for an exception.
int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: make_definitions SOURCE_FOLDER DATA_ROOT\n";
        return 2;
    }
    try {
        qx5::Services services;
        // DATA_ROOT enters only here, as the base path; the compiler below is handed just the
        // source folder.
        qx5::RegisterCommon(services, {.programName = "make_definitions", .basePath = argv[2]});
        qx5::RegisterEdi(services);
        qx5::definitions::Compiler compiler;
        compiler.AddFolder(argv[1]);
        compiler.Compile();
        return 0;
    } catch (const std::exception& error) {
        std::cerr << error.what() << '\n';
        return 1;
    }
}
