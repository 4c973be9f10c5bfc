/*
 * Hands the command line and the page asset table to run(), without test seams.
 */
#include "src/app/run.h"

int main(int argc, char** argv) { return zarvo::run(argc, argv, zarvo::platform::kPageAssets); }
