#pragma once

// What a dialog may ask of the main window, without knowing it.
class MainOps {
public:
    virtual ~MainOps() = default;
    // Makes the save command available.
    virtual void MarkDirty() = 0;
    // Lists the book's names again; the selection is lost.
    virtual void RefillMainList() = 0;
    // Empties the number display and withdraws the dial command.
    virtual void ClearNumberDisplay() = 0;
};
