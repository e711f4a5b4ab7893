#pragma once

#include <QDialog>

// Tells the clinician that the partner's case was imported and what to do next.
class frmMsgBrevanta : public QDialog
{
    Q_OBJECT
public:
    explicit frmMsgBrevanta(QWidget *parent = nullptr);
    static QString text();
};
