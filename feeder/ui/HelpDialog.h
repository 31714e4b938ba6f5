// The help page: what the feeder does and what its virtual cameras cannot.
#pragma once

#include <QDialog>

namespace Ui {
class HelpDialog;
}

class HelpDialog : public QDialog
{
    Q_OBJECT

public:
    explicit HelpDialog(QWidget* parent = nullptr);
    ~HelpDialog() override;

private slots:
    void slotClicked_close();

private:
    Ui::HelpDialog* m_form;
};
