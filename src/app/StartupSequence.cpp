#include "StartupSequence.h"

#include "Disclaimer.h"
#include "HelpWindow.h"
#include "LinkServer.h"
#include "Prompter.h"
#include "QtPrompter.h"
#include "SharedValues.h"
#include "Startup.h"
#include "frmLink.h"
#include "frmMain.h"
#include "frmMsgBrevanta.h"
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

void showPartnerMessage(frmMain *main)
{
    auto *message = new frmMsgBrevanta(main);
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->show();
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
    case FirstWindow::PartnerNewCase:
        main->show();
        main->Hidden3();
        showPartnerMessage(main);
        break;
    case FirstWindow::PartnerReview:
        main->show();
        main->Hidden2();
        break;
    case FirstWindow::PartnerExamples:
        main->show();
        main->Hidden4();
        break;
    case FirstWindow::Link: {
        auto *link = new frmLink;
        link->setAttribute(Qt::WA_DeleteOnClose);
        QObject::connect(link, &frmLink::gaveUp, main, &QWidget::show);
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

int StartupSequence(frmMain *&mainWindow, const QString &associationCode)
{
    QtPrompter::setHelpHandler(&HelpWindow::open);
    const QString problem = readStartupValues(associationCode);
    if (!problem.isEmpty())
        prompter().message(problem, kMessageTitle, MsgIcon::Critical);

    // The partner program's texts arrive here while the program runs.
    new LinkServer(shared().databaseFilePath, qApp);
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
