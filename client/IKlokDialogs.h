#pragma once

// The boxes the clock module shows and the opening of a web address. The
// program shows them modally (each runs a nested event loop); tests answer
// them without blocking. Every call comes on the user-interface thread.

#include <QString>

class IKlokDialogs {
public:
    virtual ~IKlokDialogs() = default;

    // An information box with an OK button.
    virtual void ShowInformation(const QString& Text) = 0;
    // A warning box with an OK button.
    virtual void ShowWarning(const QString& Text) = 0;
    // A plain message box with an OK button.
    virtual void ShowMessage(const QString& Text) = 0;
    // A confirmation box with Yes and No buttons; true for Yes.
    virtual bool ConfirmYesNo(const QString& Text) = 0;
    // Opens Url with the desktop's handler in a normally shown window.
    virtual void OpenUrl(const QString& Url) = 0;
};
