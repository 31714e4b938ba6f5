/*
 * Shows a static page laid out by its form; closing ends with result 1.
 */
#include "feeder/ui/HelpDialog.h"

#include "ui_HelpDialog.h"

HelpDialog::HelpDialog(QWidget* parent) : QDialog(parent), m_form(new Ui::HelpDialog)
{
    m_form->setupUi(this);
}

HelpDialog::~HelpDialog()
{
    delete m_form;
}

void HelpDialog::slotClicked_close()
{
    done(1);
}
