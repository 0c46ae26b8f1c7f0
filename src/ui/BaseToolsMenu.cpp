/*
 * Builds the drop-down once and runs its commands. An action carries its Command as integer data,
 * and menuHandler switches on that number once the owner routes a triggered action to it. The GPU
 * switch is read and changed in core, and gpuStateChanged announces it after the menu is built and
 * after a toggle. An update runs on a thread of its own; the handbook and the participation dialog
 * are opened from the calling thread.
 */
#include "ui/BaseToolsMenu.h"

#include <QAction>
#include <QDesktopServices>
#include <QMenu>
#include <QThread>
#include <QUrl>

#include "core/AutoUpdate.h"
#include "core/Paths.h"
#include "core/SharedConstants.h"
#include "core/UIParameters.h"
#include "ui/ParticipateDialog.h"

BaseToolsMenu::BaseToolsMenu(QObject* parent) : QObject(parent) {}

BaseToolsMenu::~BaseToolsMenu() = default;

void BaseToolsMenu::setGpuAvailable(bool available)
{
    ::setGpuAvailable(available);
}

QAction* BaseToolsMenu::makeAction(const QString& text, Command command)
{
    // The menu is the parent and deletes the action, so toolsMenu must exist before the first
    // call.
    auto* action = new QAction(text, toolsMenu.get());
    action->setData(static_cast<int>(command));
    return action;
}

QMenu* BaseToolsMenu::createMenu()
{
    // A repeated call returns the same menu and does not report the GPU flag again.
    if (toolsMenu) return toolsMenu.get();
    toolsMenu = std::make_unique<QMenu>(tr("MENU"));
    toolsMenu->setStyleSheet(QStringLiteral("QMenu {background-color: %1; margin: 2px;}"
                                            "QMenu::item {background-color: %1; color: %2; }")
                                 .arg(paletteGray60.name(), paletteGray240.name()));
    // The order of the addAction calls, not of creation, sets the order of the entries:
    // Participate, the GPU switch if there is one, Update, Handbook.
    QAction* update = makeAction(tr("Update"), Update);
    QAction* handbook = makeAction(tr("Handbook"), Handbook);
    toolsMenu->addAction(makeAction(tr("Participate in Opticount"), Participate));
    addGpuAction();
    toolsMenu->addAction(update);
    toolsMenu->addAction(handbook);
    return toolsMenu.get();
}

void BaseToolsMenu::addGpuAction()
{
    if (gpuAvailable()) {
        gpuAction = makeAction(QString(), UseGpu);
        setGpuActionText(isGpuEnabled());
        toolsMenu->addAction(gpuAction);
    } else {
        // In memory only: the stored choice stays for when the GPU is back.
        setGpuEnabled(false);
    }
    // Sent after both branches, so the listener also learns the state when the switch has just
    // been turned off and no entry exists.
    emit gpuStateChanged(isGpuEnabled());
}

void BaseToolsMenu::setGpuActionText(bool gpuInUse)
{
    // gpuAction stays null when no GPU was available as the menu was built.
    if (gpuAction) gpuAction->setText(gpuInUse ? tr("Do not use GPU") : tr("Use GPU"));
}

void BaseToolsMenu::menuHandler(QAction* action)
{
    if (!action) return;
    switch (action->data().toInt()) {
    case UseGpu: {
        const bool enabled = !isGpuEnabled();
        setGpuEnabled(enabled);
        emit gpuStateChanged(enabled);
        setGpuActionText(enabled);
        break;
    }
    case Update: startUpdate(); break;
    case Handbook: openHandbook(); break;
    case Participate: participate(); break;
    default: break;
    }
}

void BaseToolsMenu::startUpdate()
{
    // No parent, because moveToThread refuses an object that has one.
    auto* updater = new AutoUpdate;
    auto* thread = new QThread;
    updater->moveToThread(thread);
    connect(thread, &QThread::started, updater, &AutoUpdate::installUpdates);
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    connect(updater, &AutoUpdate::finishedUpdating, thread, &QThread::quit);
    // The updater lives in the worker thread, so its deletion is carried out there and not in the
    // GUI thread.
    connect(updater, &AutoUpdate::finishedUpdating, updater, &QObject::deleteLater);
    lastUpdateThread = thread;
    thread->start(QThread::InheritPriority);
}

void BaseToolsMenu::openHandbook()
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(manualPath()));
}

void BaseToolsMenu::participate()
{
    ParticipateDialog dialog;
    dialog.exec();
}
