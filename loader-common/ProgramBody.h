#pragma once
// The program body both loaders share: the application object with its title, the main
// window, the message loop.

#include <QString>

#include <memory>

#include "forms/Application.h"

// The main window's settings file: the program's directory and its file name with the
// extension replaced by ".ini". Dots in directory names stay.
QString MainSettingsFileName(const QString& programPath);

// Creates the main window into mainForm, runs the message loop until it has closed and
// returns the loop's result.
template <class TMainForm>
int RunProgram(int& argc, char** argv, TMainForm*& mainForm)
{
    TApplication application(argc, argv);
    application.SetTitle(QStringLiteral("Ostrem"));
    int result = 0;
    {
        auto form = std::make_unique<TMainForm>();
        mainForm = form.get();
        form->show();
        result = application.exec();
        mainForm = nullptr;
    }
    return result;
}
