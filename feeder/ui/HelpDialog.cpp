#include "feeder/ui/HelpDialog.h"

#include "ui_HelpDialog.h"

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent), form(new Ui::HelpDialog)
{
    form->setupUi(this);
}

HelpDialog::~HelpDialog()
{
    delete form;
}

void HelpDialog::slotClicked_close()
{
    done(1);
}
