/*
 * Starts the program with standalone::UIBuilder, after the installInfoDialogMessages() call.
 */
#include "app/RunProgram.h"
#include "ui/UIMessages.h"
#include "ui/standalone/UIBuilder.h"

int main(int argc, char** argv)
{
    installInfoDialogMessages();
    return runProgram<standalone::UIBuilder>(argc, argv);
}
