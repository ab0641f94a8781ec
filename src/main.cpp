/*
 * Process entry point that hands the arguments to run and returns its status.
 */
#include "app/entry.hpp"

int main(int argc, char** argv) { return quorvane_lib::run(argc, argv); }
