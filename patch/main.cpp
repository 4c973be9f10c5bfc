// zarvo-patch: applies a verified patch package to an installation of zarvo-pdf.
// Arguments: installation folder, patch package file, manifest token file. Exit code 0 when the
// patch was committed, 2 when a rollback or recovery failed, 1 for every other failure.
#include "patch/program_config.h"
#include "src/patch_engine/run_patcher.h"

int main(int argc, char** argv) { zarvo::patch::run_patcher(argc, argv, zarvo::patch::program_config()); }
