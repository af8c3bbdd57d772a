#pragma once

#include <QString>
#include <optional>

// Asks for a password on the terminal, without showing what is typed. Nothing when there is no
// terminal to ask on.
std::optional<QString> AskPasswordOnTerminal(const QString& prompt);
