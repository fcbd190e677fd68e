// Entry point: builds the window and runs it until it is closed.
#include "app/program_main.hpp"

int main(int argc, char** argv) { return halvex::app::run_program(argc, argv); }
