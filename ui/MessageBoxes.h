#pragma once

// The program's boxes: modal message boxes, each running a nested event loop
// (the key hook and the clock module's messages stay active inside it), and
// web addresses opened with the desktop's handler.

#include "IKlokDialogs.h"

class QWidget;

class TMessageBoxes : public IKlokDialogs {
public:
    enum class TAnswer {
        Yes,
        No,
        Cancel,
    };

    // Parent: the window the boxes are centred on (not owned; may be null).
    explicit TMessageBoxes(QWidget* Parent = nullptr);

    void ShowInformation(const QString& Text) override;
    void ShowWarning(const QString& Text) override;
    void ShowMessage(const QString& Text) override;
    bool ConfirmYesNo(const QString& Text) override;
    void OpenUrl(const QString& Url) override;

    // A confirmation box with Yes, No and Cancel.
    TAnswer ConfirmYesNoCancel(const QString& Text);

private:
    QWidget* m_parent;
};
