// unitMessageBoxes: the standard messages as Qt message boxes. While a TMessageBoxes lives, every
// standard message (common/unitStdMessages) is a modal box over the active window, captioned with
// that window's title ("Velmora" when there is none or it has no title), its text shown as plain
// text and its buttons in the interface language; a confirmation starts on No.
#pragma once

#include "common/unitStdMessages.h"

class TMessageBoxes : public IStdMessages {
public:
    // Installs itself; the destructor puts back what was installed before.
    TMessageBoxes();
    ~TMessageBoxes() override;
    TMessageBoxes(const TMessageBoxes&) = delete;
    TMessageBoxes& operator=(const TMessageBoxes&) = delete;

    bool Confirmation(const std::string& Text) override;
    void Error(const std::string& Text) override;
    void Warning(const std::string& Text) override;
    void Information(const std::string& Text) override;

private:
    IStdMessages* FPrevious = nullptr;
};
