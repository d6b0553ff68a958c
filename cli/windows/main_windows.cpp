// velunor-cli.exe's entry point: the program, given its command line in UTF-8.
#include "platform.hpp"

// The program itself, shared by every system (main.cpp); POSIX systems enter it from main.
int velunor_cli_main(int argc, char** argv);

int wmain(int argc, wchar_t** argv)
{
    return velunor::cli::platform::run_program(argc, argv, velunor_cli_main);
}
