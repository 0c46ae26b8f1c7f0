#include "app/CoreWindowBuilder.h"
#include "app/RunProgram.h"

int main(int argc, char** argv)
{
    return runProgram<CoreWindowBuilder>(argc, argv);
}
