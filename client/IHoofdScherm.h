#pragma once

// What the clock module asks of the main window. Implemented by the main
// window form; the clock module holds it without owning it. Every call comes
// on the user-interface thread.

class IHoofdScherm {
public:
    virtual ~IHoofdScherm() = default;

    // Logs out and then, unless Silent, shows "Lost connection! Please login
    // again.".
    virtual void LostConnection(bool Silent) = 0;
    // Starts tmrStart: the start-up dialog reopens 500 ms later.
    virtual void StartTmrStart() = 0;
    virtual void HideConnectDialog() = 0;
    // Closes the main window, which ends the program.
    virtual void CloseMainWindow() = 0;
};
