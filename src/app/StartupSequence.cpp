#include "StartupSequence.h"

#include "Disclaimer.h"
#include "HelpWindow.h"
#include "Prompter.h"
#include "QtPrompter.h"
#include "SharedValues.h"
#include "Startup.h"
#include "frmLink.h"
#include "frmMain.h"
#include "frmSplash.h"

#include <QApplication>

namespace app
{

namespace
{

bool programEnding = false;

void endProgram()
{
    programEnding = true;
    QApplication::closeAllWindows();
    QApplication::exit(0);
}

void openFirstWindow(FirstWindow first, frmMain *main)
{
    switch (first) {
    case FirstWindow::None:
        break;
    case FirstWindow::Main:
        main->show();
        break;
    case FirstWindow::MainWithNewCase:
        main->show();
        main->Hidden1();
        break;
    case FirstWindow::Disclaimer: {
        auto *disclaimer = new Disclaimer(Disclaimer::Mode::Startup, shared().disclaimerState);
        disclaimer->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(disclaimer, &Disclaimer::agreed, main, &QWidget::show);
        QObject::connect(disclaimer, &Disclaimer::exitChosen, main, [] { endProgram(); });
        disclaimer->show();
        break;
    }
    case FirstWindow::Link: {
        auto *link = new frmLink;
        link->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(link, &frmLink::linked, main, [main] {
            // The delivered text is the case to show.
            shared().currentCaseNo = shared().linkText;
            main->show();
            QApplication::processEvents();
            main->Hidden2();
        });
        link->show();
        break;
    }
    }
}

} // namespace

int StartupSequence(frmMain *&mainWindow)
{
    QtPrompter::setHelpHandler(&HelpWindow::open);
    const QString problem = readStartupValues();
    if (!problem.isEmpty())
        prompter().message(problem, kMessageTitle, MsgIcon::Critical);

    mainWindow = new frmMain;
    frmSplash splash(shared().linkState);
    const SplashOutcome outcome = loadSplash(*mainWindow, prompter());
    splash.show();
    if (outcome.loaded)
        openFirstWindow(outcome.first, mainWindow);
    splash.raise();
    splash.exec();

    if (programEnding)
        return 0;
    if (!outcome.loaded)
        return 1; // the failure was reported; with no window left the program ends
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window->isVisible())
            return -1;
    }
    return 0;
}

} // namespace app
