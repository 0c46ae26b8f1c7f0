/*
 * Starts the program with editor::UIBuilder, after the installInfoDialogMessages() call.
 */
#include "app/RunProgram.h"
#include "editor/UIBuilder.h"
#include "ui/UIMessages.h"

int main(int argc, char** argv)
{
    installInfoDialogMessages();
    return runProgram<editor::UIBuilder>(argc, argv);
}
