/*
 * Declares the dialog for a single error report; it is filled through setReport and its public
 * fields before it is shown, and its mailing relies on the control given to the constructor.
 */
#pragma once

#include <QDateTime>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace kv {

class TMyExceptionControl;

// "Obsługa błędów": the report of one error, with copying and mailing to support.
class TFExceptionDlg final : public QDialog {
    Q_OBJECT
  public:
    TFExceptionDlg(TMyExceptionControl* control, QWidget* parent = nullptr);

    void setReport(const QStringList& report);
    QString reportText() const;

    QString errorClassName;
    QDateTime errorTime;
    // Attached to the mail when not empty. Set it before the user can send.
    QString screenshotFile;

    QLabel* lblHeading = nullptr;
    QPlainTextEdit* MDescription = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* Edit1 = nullptr;
    QPushButton* BSend = nullptr;
    QPushButton* BCopy = nullptr;
    QPushButton* BClose = nullptr;
    QPushButton* Button1 = nullptr;

    // What the buttons do.
    void BSendClick();
    void BCopyClick();
    void Button1Click();

  protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

  private:
    void composeMail();

    // Not owned and may be null, which each use checks; otherwise it must outlive the dialog.
    TMyExceptionControl* m_control;
};

}  // namespace kv
