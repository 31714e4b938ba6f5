// The configuration dialog: general options, log directory, versions and
// the settings file's path, and the action that saves the whole set-up.
#pragma once

#include <QDialog>

class Marlo_TestGui;

namespace Ui {
class ConfigDialog;
}

class ConfigDialog : public QDialog
{
    Q_OBJECT

public:
    // The main window is also the parent; it may be null.
    explicit ConfigDialog(Marlo_TestGui* mainWindow);
    ~ConfigDialog() override;

private slots:
    void slotClicked_close();
    void slot_Dirty();
    void slot_SaveConfiguration();

private:
    void applyValues();
    void fillWidgets();

    Ui::ConfigDialog* m_form;
    Marlo_TestGui* m_mainWindow;
};
